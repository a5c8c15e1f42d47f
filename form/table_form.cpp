#include "form/table_form.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "data/field_value.h"
#include "engine/look.h"
#include "engine/names.h"
#include "engine/utf8.h"

namespace tabulon {

namespace {

using namespace colors;

constexpr int kMargin = 240;
constexpr int kLabelGap = 120, kRowGap = 120, kColumnGap = 360;
constexpr int kLineField = 315, kLongField = 735;
constexpr int kNavigatorWidth = 1770, kNavigatorHeight = 2655;  // the navigator's frame
constexpr int kPositionWidth = 2700;                             // "Record 1000000 of 1000000"
// The fonts' widest characters on average, in twips, so that an estimate
// errs on the side of room: a label in the bold label font, a value in the label font.
constexpr int kLabelChar = 105, kValueChar = 90;
// A field's room for its text besides the characters: frame, margins, cursor.
constexpr int kFieldRoom = 150;
constexpr int kMinLabel = 1200, kMaxLabel = 2700, kMaxWord = 4500;
// A column of fields is about this tall before the next starts beside it,
// more where a page this wide would not hold them all.
constexpr int kColumnHeight = 7200;

FormItem object(ObjectEntry o) { return FormItem{{}, std::move(o)}; }

// Words the engine and the driver read as something else than a name.
bool reserved(const std::string& folded) {
    for (const char* w : {"self", "container", "active", "page", "form", "subject", "recordposition"})
        if (folded == w) return true;
    return false;
}

int characters(const std::string& s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); i = utf8::next(s, i)) ++n;
    return n;
}

// A text that is a number as written (a server sends every value as text).
bool readsAsNumber(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// The field's width, in characters, from its column's type and values.
int fieldCharacters(const TableColumn& c, const ColumnSample& s) {
    if (c.type.bytes) return 16;  // "(123456789 bytes)"
    if (c.type.number && !s.text) {
        const int least = c.type.affinity == Affinity::Integer ? 6 : 8;
        return std::clamp(s.longest + 1, least, 26);
    }
    return s.longest == 0 ? 20 : std::clamp(s.longest + s.longest / 5 + 1, 6, kLongText);
}

// The label's lines at `width`, words wrapped as the painter wraps them.
int labelLines(const std::string& label, int width) {
    int lines = 1, used = 0;
    std::size_t i = 0;
    while (i < label.size()) {
        const std::size_t space = label.find(' ', i);
        const std::string word = label.substr(i, space == std::string::npos ? std::string::npos : space - i);
        const int w = characters(word) * kLabelChar;
        if (used > 0 && used + kLabelChar + w > width) {
            ++lines;
            used = w;
        } else {
            used += (used > 0 ? kLabelChar : 0) + w;
        }
        if (space == std::string::npos) break;
        i = space + 1;
    }
    return lines;
}

int longestWord(const std::string& label) {
    int longest = 0, run = 0;
    for (std::size_t i = 0; i < label.size(); i = utf8::next(label, i)) {
        run = label[i] == ' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// One column of the table as laid out: its label's and field's sizes.
struct Row {
    const TableColumn* column;
    std::string name;  // the field's
    std::string label;
    ColumnSample sample;
    int labelHeight, fieldWidth, fieldHeight;
    bool longText;
    bool checkBox;
    int height() const { return std::max(fieldHeight, 60 + labelHeight); }
};

// The rows parted into columns of fields about `limit` tall.
std::vector<std::vector<const Row*>> columnsOf(const std::vector<Row>& rows, int limit) {
    std::vector<std::vector<const Row*>> out(1);
    int y = 0;
    for (const Row& r : rows) {
        if (!out.back().empty() && y + r.height() > limit) {
            out.emplace_back();
            y = 0;
        }
        out.back().push_back(&r);
        y += r.height() + kRowGap;
    }
    return out;
}

}  // namespace

std::vector<ColumnSample> sampleColumns(TableBackend& table) {
    std::vector<ColumnSample> out(table.columns().size());
    std::optional<TableBackend::Row> row = table.row(TableBackend::Towards::First, nullptr);
    for (int n = 0; row && n < kSampledRows; ++n) {
        for (std::size_t c = 0; c < out.size() && c < row->values.size(); ++c) {
            const FieldValue& v = row->values[c];
            out[c].notOnOff = out[c].notOnOff || !checkStateOf(v, table.columns()[c].type);
            if (v.kind == FieldValue::Kind::Blob) continue;
            const std::string shown = displayText(v);
            out[c].longest = std::max(out[c].longest, characters(shown));
            out[c].lineBreaks = out[c].lineBreaks || shown.find('\n') != std::string::npos;
            out[c].text = out[c].text || (v.kind == FieldValue::Kind::Text && !readsAsNumber(v.bytes));
        }
        const TableBackend::Key key = row->key;
        row = table.row(TableBackend::Towards::After, &key);
    }
    return out;
}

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

std::string labelForColumn(const std::string& name) {
    if (name.find(' ') != std::string::npos) return name;
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        const bool upper = std::isupper(static_cast<unsigned char>(ch));
        const bool afterLower = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
        if (ch == '_') {
            if (!words.back().empty()) words.emplace_back();
            continue;
        }
        if (upper && afterLower && !words.back().empty()) words.emplace_back();
        words.back() += ch;
    }
    if (words.back().empty()) words.pop_back();
    if (words.empty()) return name;  // only underscores: the name is all there is to show
    std::string out;
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string word = words[w];
        // A word of camelCase ("Name" in firstName) reads lower-case after the first; an
        // abbreviation (ID, URL) keeps its capitals.
        const bool capitalised = word.size() > 1 && std::isupper(static_cast<unsigned char>(word[0])) &&
                                 std::none_of(word.begin() + 1, word.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
        if (w == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        else if (capitalised) word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
        out += (w ? " " : "") + word;
    }
    return out;
}

FormDoc tableForm(const std::string& table, const std::vector<TableColumn>& columns,
                  const std::vector<ColumnSample>& samples, const std::optional<std::string>& database) {
    FormDoc doc;
    doc.title = table;
    doc.color = LightGrey;
    doc.database = database;
    const std::vector<std::string> names = tableFieldNames(columns);

    // One label width for every column of fields, as wide as the labels
    // need (a long word whole), within bounds; longer labels wrap.
    int labelWidth = kMinLabel;
    for (const TableColumn& c : columns) {
        const std::string label = labelForColumn(c.name);
        labelWidth = std::max({labelWidth, std::min(characters(label) * kLabelChar, kMaxLabel),
                               std::min(longestWord(label) * kLabelChar, kMaxWord)});
    }
    const int lh = lineHeight(TextStyle::BoldLabel);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TableColumn& c = columns[i];
        const ColumnSample s = i < samples.size() ? samples[i] : ColumnSample{};
        const bool longText = !c.key && !c.type.number && !c.type.bytes && c.type.affinity != Affinity::Blob &&
                              !c.type.generated && (s.longest > kLongText || s.lineBreaks);
        const bool checkBox = c.type.boolean && !s.notOnOff;
        const std::string label = labelForColumn(c.name);
        rows.push_back({&c, names[i], label, s, labelLines(label, labelWidth) * lh,
                        checkBox ? kLineField : fieldCharacters(c, s) * kValueChar + kFieldRoom,
                        longText ? kLongField : kLineField, longText, checkBox});
    }

    // Columns of fields about a screen tall, taller where the page would
    // otherwise grow wider than a page may be.
    const auto widthOf = [&](const std::vector<const Row*>& col) {
        int w = 0;
        for (const Row* r : col) w = std::max(w, r->fieldWidth);
        return labelWidth + kLabelGap + w;
    };
    std::vector<std::vector<const Row*>> parts;
    for (int limit = kColumnHeight;; limit = std::min(limit * 3 / 2, kMaxPageSize - 2 * kMargin)) {
        parts = columnsOf(rows, limit);
        int width = kMargin + kPositionWidth + kMargin;
        for (const auto& col : parts) width += widthOf(col) + kColumnGap;
        if (width <= kMaxPageSize || limit >= kMaxPageSize - 2 * kMargin) break;
    }

    int x = kMargin, tallest = 0;
    for (const auto& col : parts) {
        ObjectEntry box;
        box.kind = Kind::Box;
        box.rect = {x, kMargin, widthOf(col), 0};
        int y = 0;
        for (const Row* r : col) {
            const TableColumn& c = *r->column;
            ObjectEntry label;
            label.kind = Kind::Text;
            label.rect = {0, y + 60, labelWidth, r->labelHeight};
            label.look = textLook(TextStyle::BoldLabel, Black);
            label.text = r->label;
            box.contents.push_back(object(std::move(label)));

            const bool number = c.type.number;
            const bool blob = c.type.bytes;
            const bool untyped = c.type.affinity == Affinity::Blob && !blob;
            ObjectEntry field;
            field.kind = Kind::Field;
            field.name = r->name;
            field.description = c.name;
            field.rect = {labelWidth + kLabelGap, y, r->fieldWidth, r->fieldHeight};
            field.look = textLook(TextStyle::Label, Black, number && !r->sample.text ? Paragraph::Right : Paragraph::Left,
                                  White, Frame{FrameStyle::Inside3D, 15});
            field.multiLine = r->longText;
            if (r->checkBox) {
                // The box draws its own sunken square, in the middle of the field.
                field.checkBox = true;
                field.look = textLook(TextStyle::Label, Black, Paragraph::Centred);
            }
            field.readOnly = blob || c.type.generated;
            field.rules.numbersOnly = number && !c.type.generated && !r->checkBox;
            field.rules.blobSize = blob || untyped;
            field.rules.newOnly = c.key && !c.type.generated;
            field.bind = table;
            // TABLE.COLUMN reads back as one table and column only when neither holds a dot.
            if (table.find('.') == std::string::npos && c.name.find('.') == std::string::npos && !c.name.empty())
                field.bind += "." + c.name;
            else
                field.bindColumn = c.name;
            box.contents.push_back(object(std::move(field)));
            y += r->height() + kRowGap;
        }
        box.rect.h = std::max(1, y - kRowGap);
        tallest = std::max(tallest, box.rect.h);
        x += box.rect.w + kColumnGap;
        doc.objects.push_back(object(std::move(box)));
    }

    // The navigator beside the fields, the record's place under it.
    const int navigatorX = x - kColumnGap + kMargin;
    doc.objects.push_back(FormItem{{}, PasteEntry{findSample("recordNavigator"), Paste{{navigatorX, kMargin}, {}}, {}}});
    ObjectEntry position;
    position.kind = Kind::Text;
    position.name = "recordPosition";  // no field takes it (tableFieldNames)
    position.rect = {navigatorX, kMargin + kNavigatorHeight + 120, kPositionWidth, 255};
    position.look = textLook(TextStyle::Label, Black);
    position.positionOf = table;
    doc.objects.push_back(object(std::move(position)));

    doc.width = std::min(kMaxPageSize, navigatorX + std::max(kNavigatorWidth, kPositionWidth) + kMargin);
    doc.height = std::min(kMaxPageSize, kMargin + std::max(tallest, kNavigatorHeight + 120 + 255) + kMargin);
    return doc;
}

}  // namespace tabulon
