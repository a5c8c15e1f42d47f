#include "form/table_form.h"

#include <algorithm>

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

}  // namespace

FormDoc tableForm(const std::string& table, const std::vector<TableColumn>& columns,
                  const std::optional<std::string>& database) {
    FormDoc doc;
    doc.title = table;
    doc.color = LightGrey;
    doc.database = database;
    const bool positionNameFree = std::none_of(columns.begin(), columns.end(), [](const TableColumn& c) {
        return foldName(c.name) == foldName("recordPosition");
    });
    int y = kMargin;
    for (const TableColumn& c : columns) {
        const bool number = c.type.affinity == Affinity::Integer || c.type.affinity == Affinity::Real ||
                            c.type.affinity == Affinity::Numeric;
        const bool blob = c.type.affinity == Affinity::Blob;
        const bool longText = c.type.affinity == Affinity::Text && !c.key;
        const int h = longText ? kLongField : kLineField;

        ObjectEntry label;
        label.kind = Kind::Text;
        label.rect = {kMargin, y + 60, kLabelWidth, lineHeight(TextStyle::BoldLabel)};
        label.look = textLook(TextStyle::BoldLabel, Black);
        label.text = c.name;
        doc.objects.push_back(object(std::move(label)));

        ObjectEntry field;
        field.kind = Kind::Field;
        field.name = c.name;
        field.rect = {kFieldX, y, kFieldWidth, h};
        field.look = textLook(TextStyle::Label, Black, Paragraph::Left, White, Frame{FrameStyle::Inside3D, 15});
        field.multiLine = longText;
        field.readOnly = c.key || blob;
        field.rules.numbersOnly = number && !c.key;
        field.rules.blobSize = blob;
        field.bind = table + "." + c.name;
        doc.objects.push_back(object(std::move(field)));
        y += h + kGap;
    }
    ObjectEntry position;
    position.kind = Kind::Text;
    if (positionNameFree) position.name = "recordPosition";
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
