#include "form/table_form.h"

#include <algorithm>
#include <cctype>

#include "engine/look.h"
#include "engine/names.h"

namespace tabulon {

namespace {

using namespace colors;

constexpr int kMargin = 240;
constexpr int kLabelWidth = 1800;
constexpr int kFieldX = kMargin + kLabelWidth + 120;
constexpr int kFieldWidth = 4800;
constexpr int kLineField = 315, kLongField = 735, kGap = 120;
constexpr int kNavigatorWidth = 1770, kNavigatorHeight = 2655;  // the navigator's frame

FormItem object(ObjectEntry o) { return FormItem{{}, std::move(o)}; }

// Words the engine and the driver read as something else than a name.
bool reserved(const std::string& folded) {
    for (const char* w : {"self", "container", "active", "page", "form", "subject", "recordposition"})
        if (folded == w) return true;
    return false;
}

}  // namespace

std::vector<std::string> tableFieldNames(const std::vector<TableColumn>& columns) {
    std::vector<std::string> out;
    std::vector<std::string> taken;  // folded
    for (const TableColumn& c : columns) {
        std::string base;
        for (char ch : c.name) {
            const bool letter = std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || (ch & 0x80);
            base += letter ? ch : '_';
        }
        if (base.empty() || std::isdigit(static_cast<unsigned char>(base[0]))) base = "_" + base;
        std::string name = base;
        for (int n = 2; reserved(foldName(name)) || std::find(taken.begin(), taken.end(), foldName(name)) != taken.end(); ++n)
            name = base + "_" + std::to_string(n);
        taken.push_back(foldName(name));
        out.push_back(std::move(name));
    }
    return out;
}

FormDoc tableForm(const std::string& table, const std::vector<TableColumn>& columns,
                  const std::optional<std::string>& database) {
    FormDoc doc;
    doc.title = table;
    doc.color = LightGrey;
    doc.database = database;
    const std::vector<std::string> names = tableFieldNames(columns);
    int y = kMargin;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TableColumn& c = columns[i];
        const bool number = c.type.number;
        const bool blob = c.type.bytes;
        const bool untyped = c.type.affinity == Affinity::Blob && !blob;
        const bool longText = !c.key && !number && !blob && !untyped && !c.type.generated;
        const int h = longText ? kLongField : kLineField;

        ObjectEntry label;
        label.kind = Kind::Text;
        label.rect = {kMargin, y + 60, kLabelWidth, lineHeight(TextStyle::BoldLabel)};
        label.look = textLook(TextStyle::BoldLabel, Black);
        label.text = c.name;
        doc.objects.push_back(object(std::move(label)));

        ObjectEntry field;
        field.kind = Kind::Field;
        field.name = names[i];
        field.rect = {kFieldX, y, kFieldWidth, h};
        field.look = textLook(TextStyle::Label, Black, Paragraph::Left, White, Frame{FrameStyle::Inside3D, 15});
        field.multiLine = longText;
        field.readOnly = blob || c.type.generated;
        field.rules.numbersOnly = number && !c.type.generated;
        field.rules.blobSize = blob || untyped;
        field.rules.newOnly = c.key && !c.type.generated;
        field.bind = table;
        // TABLE.COLUMN reads back as one table and column only when neither holds a dot.
        if (table.find('.') == std::string::npos && c.name.find('.') == std::string::npos && !c.name.empty())
            field.bind += "." + c.name;
        else
            field.bindColumn = c.name;
        doc.objects.push_back(object(std::move(field)));
        y += h + kGap;
    }
    ObjectEntry position;
    position.kind = Kind::Text;
    position.name = "recordPosition";  // no field takes it (tableFieldNames)
    position.rect = {kFieldX, y + 60, kFieldWidth, 255};
    position.look = textLook(TextStyle::Label, Black);
    position.positionOf = table;
    doc.objects.push_back(object(std::move(position)));
    y += 60 + 255 + kMargin;

    const int navigatorX = kFieldX + kFieldWidth + kMargin;
    doc.objects.push_back(FormItem{{}, PasteEntry{findSample("recordNavigator"), Paste{{navigatorX, kMargin}, {}}}});
    doc.width = navigatorX + kNavigatorWidth + kMargin;
    doc.height = std::min(kMaxPageSize, std::max(y, kMargin + kNavigatorHeight + kMargin));
    return doc;
}

}  // namespace tabulon
