#include "form/form_rewrite.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include <toml++/toml.h>

#include "engine/utf8.h"

namespace tabulon {

namespace {

// A piece of TOML parsed on its own, with byte offsets for the places toml++
// gives by line and column (its columns count characters).
class Snippet {
public:
    explicit Snippet(std::string text) : m_text(std::move(text)), m_root(toml::parse(m_text)) {
        m_lineStarts.push_back(0);
        for (std::size_t i = 0; i < m_text.size(); ++i)
            if (m_text[i] == '\n') m_lineStarts.push_back(i + 1);
    }
    const toml::table& root() const { return m_root; }
    std::string_view text() const { return m_text; }
    std::size_t offset(const toml::source_position& p) const {
        if (p.line == 0 || p.line > m_lineStarts.size()) return m_text.size();
        std::size_t at = m_lineStarts[p.line - 1];
        for (std::size_t col = 1; col < p.column && at < m_text.size(); ++col) at += utf8::characterAt(m_text, at);
        return std::min(at, m_text.size());
    }
    TextSpan span(const toml::source_region& r) const { return {offset(r.begin), offset(r.end)}; }
    std::string_view slice(TextSpan s) const { return std::string_view(m_text).substr(s.begin, s.end - s.begin); }

private:
    std::string m_text;
    toml::table m_root;
    std::vector<std::size_t> m_lineStarts;
};

// A key of a table as written: its name, where the key and its value are,
// and the value in one normal spelling, to tell whether two values are the same.
struct KeyText {
    std::string name;
    TextSpan key, value;
    std::string same;
};

std::string normalText(const toml::node& v) {
    std::ostringstream s;
    v.visit([&s](const auto& x) { s << x; });
    return s.str();
}

std::vector<KeyText> keysOf(const Snippet& s, const toml::table& t) {
    std::vector<KeyText> keys;
    for (auto&& [k, v] : t) {
        TextSpan value = s.span(v.source());
        // A table under its own header ([objects.methods]) is not one value
        // that can be replaced in place.
        if (const toml::table* sub = v.as_table(); sub && !sub->is_inline()) value = {};
        keys.push_back({std::string(k.str()), s.span(k.source()), value, normalText(v)});
    }
    std::sort(keys.begin(), keys.end(), [](const KeyText& a, const KeyText& b) { return a.key.begin < b.key.begin; });
    return keys;
}

const KeyText* keyNamed(const std::vector<KeyText>& keys, std::string_view name) {
    for (const KeyText& k : keys)
        if (k.name == name) return &k;
    return nullptr;
}

// Pieces of text replaced, put in or taken out, applied in one pass.
struct Edit {
    TextSpan at;
    std::string with;
};

std::string applied(std::string_view text, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at.begin < b.at.begin; });
    std::string out;
    std::size_t from = 0;
    for (const Edit& e : edits) {
        out.append(text.substr(from, e.at.begin - from));
        out += e.with;
        from = std::max(from, e.at.end);
    }
    out.append(text.substr(from));
    return out;
}

// How an array of objects is written in the file: inline tables in
// `objects = [ ... ]` (and arrays of contents), or [[objects]] tables.
enum class Layout { Inline, Tables };

bool isComment(std::string_view line) {
    const std::size_t at = line.find_first_not_of(" \t");
    return at != std::string_view::npos && line[at] == '#';
}

// A gap between entries, parted after its first line end: the rest of the
// entry before's line (its comma, a comment) and the lines before the next.
std::pair<std::string_view, std::string_view> splitGap(std::string_view gap) {
    const std::size_t nl = gap.find('\n');
    if (nl == std::string_view::npos) return {gap, {}};
    return {gap.substr(0, nl + 1), gap.substr(nl + 1)};
}

// The lines before an entry, parted where the comment lines right above it
// (and its indentation) begin: those go with the entry when it is deleted.
std::pair<std::string_view, std::string_view> splitLead(std::string_view lead) {
    std::size_t own = lead.rfind('\n');
    own = own == std::string_view::npos ? 0 : own + 1;  // where the entry's own line starts
    while (own > 0) {
        // The line before it, [start, own).
        std::size_t start = own >= 2 ? lead.rfind('\n', own - 2) : std::string_view::npos;
        start = start == std::string_view::npos ? 0 : start + 1;
        if (!isComment(lead.substr(start, own - start))) break;
        own = start;
    }
    return {lead.substr(0, own), lead.substr(own)};
}

bool startsWithComma(std::string_view s) {
    const std::size_t at = s.find_first_not_of(" \t");
    return at != std::string_view::npos && s[at] == ',';
}

// Text with CR LF line ends read as LF ones: TOML reads a line break in a
// multi-line string as LF whichever the file has.
std::string lf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// The indentation an entry is written at: the end of its lead, when that is
// only blanks on the entry's own line.
std::string_view indentationOf(std::string_view lead) {
    const std::size_t nl = lead.rfind('\n');
    const std::string_view last = nl == std::string_view::npos ? lead : lead.substr(nl + 1);
    return last.find_first_not_of(" \t") == std::string_view::npos ? last : std::string_view{};
}

// Thrown where the document cannot be written in the file's layout (contents
// under an [[objects]] table); the writer's layout is written instead.
struct NotInLayout {};

class Rewriter {
public:
    explicit Rewriter(const FormDoc& doc) : m_doc(doc), m_src(*doc.source), m_text(m_src.text) {
        m_eol = m_text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
        m_unit = m_text.find("\n\t") != std::string_view::npos ? "\t" : "  ";
    }

    std::string text() {
        std::vector<Edit> edits;
        pageValues(edits);
        if (m_src.objectTables) {
            const std::vector<TextSpan>& entries = *m_src.entriesOf(0);
            // From the line after the form's own keys: the comments above
            // the first table are its own.
            std::size_t begin = 0;
            for (TextSpan k : {m_src.title, m_src.size, m_src.color, m_src.database})
                if (!k.empty()) begin = std::max(begin, nextLine(k.end));
            const TextSpan region{std::min(begin, entries.front().begin), entries.back().end};
            edits.push_back({region, list(region, entries, m_doc.objects, "", Layout::Tables)});
        } else if (!m_src.objects.empty()) {
            const TextSpan inner{m_src.objects.begin + 1, m_src.objects.end - 1};
            const std::vector<TextSpan>* entries = m_src.entriesOf(m_src.objects.begin);
            edits.push_back({inner, list(inner, entries ? *entries : std::vector<TextSpan>{}, m_doc.objects, "",
                                         Layout::Inline)});
        } else if (!m_doc.objects.empty()) {
            std::string add = m_text.ends_with('\n') || m_text.empty() ? "" : m_eol;
            add += m_eol + "objects = [" + m_eol + fresh(m_doc.objects, m_unit) + "]" + m_eol;
            edits.push_back({{m_text.size(), m_text.size()}, add});
        }
        return applied(m_text, std::move(edits));
    }

private:
    std::string_view slice(TextSpan s) const { return m_text.substr(s.begin, s.end - s.begin); }

    std::string lineEnds(std::string text) const {
        if (m_eol == "\n") return text;
        std::string out;
        for (char c : text) out += c == '\n' ? m_eol : std::string(1, c);
        return out;
    }

    // Just after the line end that follows OFFSET.
    std::size_t nextLine(std::size_t offset) const {
        const std::size_t nl = m_text.find('\n', offset);
        return nl == std::string_view::npos ? m_text.size() : nl + 1;
    }
    std::size_t lineStart(std::size_t offset) const {
        const std::size_t nl = offset == 0 ? std::string_view::npos : m_text.rfind('\n', offset - 1);
        return nl == std::string_view::npos ? 0 : nl + 1;
    }

    // The form's own keys: a changed value replaced where it was written, a
    // new one a line after the last of them, one taken away with its line.
    void pageValues(std::vector<Edit>& edits) const {
        std::size_t after = 0;
        for (TextSpan s : {m_src.title, m_src.size, m_src.color, m_src.database})
            if (!s.empty()) after = std::max(after, nextLine(s.end));
        auto value = [&](TextSpan written, bool changed, std::string_view key, const std::optional<std::string>& to) {
            if (!changed) return;
            if (!to) {
                if (!written.empty()) edits.push_back({{lineStart(written.begin), nextLine(written.end)}, ""});
            } else if (!written.empty()) {
                edits.push_back({written, *to});
            } else {
                const std::string line = std::string(key) + " = " + *to + m_eol;
                edits.push_back({{after, after}, after > 0 && m_text[after - 1] != '\n' ? m_eol + line : line});
            }
        };
        value(m_src.title, m_doc.title != m_src.titleValue, "title", tomlString(m_doc.title));
        value(m_src.size, m_doc.width != m_src.widthValue || m_doc.height != m_src.heightValue, "size",
              "[" + std::to_string(m_doc.width) + ", " + std::to_string(m_doc.height) + "]");
        value(m_src.color, m_doc.color != m_src.colorValue, "color", tomlString(colorName(m_doc.color)));
        value(m_src.database, m_doc.database != m_src.databaseValue, "database",
              m_doc.database ? std::optional<std::string>(tomlString(*m_doc.database)) : std::nullopt);
    }

    // What goes in an array's place (inside its brackets), or of the
    // [[objects]] tables: the entries of ITEMS, each kept as written where
    // it is one of ENTRIES, the file's text between them kept too.
    std::string list(TextSpan region, const std::vector<TextSpan>& entries, const std::vector<FormItem>& items,
                     std::string_view outerIndent, Layout layout) {
        const std::size_t n = entries.size();
        std::vector<std::string_view> lead(n), tail(n);
        std::string_view head, closing;
        if (n == 0) {
            std::tie(head, closing) = splitGap(slice(region));
        } else {
            if (layout == Layout::Tables)
                lead[0] = slice({region.begin, entries[0].begin});
            else
                std::tie(head, lead[0]) = splitGap(slice({region.begin, entries[0].begin}));
            for (std::size_t i = 1; i < n; ++i)
                std::tie(tail[i - 1], lead[i]) = splitGap(slice({entries[i - 1].end, entries[i].begin}));
            std::tie(tail[n - 1], closing) = splitGap(slice({entries[n - 1].end, region.end}));
        }
        const bool lines = layout == Layout::Tables || slice(region).find('\n') != std::string_view::npos;
        std::string indent(n > 0 && !indentationOf(lead[0]).empty() ? indentationOf(lead[0])
                                                                    : std::string(outerIndent) + m_unit);
        if (layout == Layout::Tables) indent.clear();
        std::unordered_map<std::size_t, std::size_t> index;
        for (std::size_t i = 0; i < n; ++i) index.emplace(entries[i].begin, i);

        // The entries the document has here, in order: each item, and the
        // array of its contents after an object that has any.
        struct Entry {
            const FormItem* item;
            bool contents;
            TextSpan written;
        };
        std::vector<Entry> now;
        for (const FormItem& it : items) {
            now.push_back({&it, false, it.written});
            if (const auto* o = std::get_if<ObjectEntry>(&it.what); o && !o->contents.empty()) {
                if (layout == Layout::Tables) throw NotInLayout{};
                now.push_back({&it, true, o->contentsWritten});
            }
        }

        std::string out(head);
        auto lineEnded = [&] {
            if (lines && !out.empty() && out.back() != '\n') out += m_eol;
        };
        std::size_t next = 0;  // the first entry of the file not yet written or passed
        for (std::size_t e = 0; e < now.size(); ++e) {
            const Entry& entry = now[e];
            const bool last = e + 1 == now.size();
            const auto hit = entry.written.empty() ? index.end() : index.find(entry.written.begin);
            if (hit != index.end() && hit->second >= next && entries[hit->second] == entry.written) {
                const std::size_t k = hit->second;
                // Entries of the file between the last one written and this
                // one are gone: their own comments go with them.
                for (; next < k; ++next) out += splitLead(lead[next]).first;
                next = k + 1;
                if (lines && (layout == Layout::Tables || !lead[k].empty())) lineEnded();
                out += lead[k];
                const std::string_view at = indentationOf(lead[k]).empty() ? std::string_view(indent) : indentationOf(lead[k]);
                out += entry.contents ? contentsArray(entries[k], std::get<ObjectEntry>(entry.item->what).contents, at)
                                      : body(*entry.item, layout);
                if (layout == Layout::Inline && !last && !startsWithComma(tail[k])) out += ",";
                out += tail[k];
                continue;
            }
            // New here: a line in the file's style, after the entry before it.
            lineEnded();
            if (layout == Layout::Tables) {
                out += m_eol + body(*entry.item, layout);
                continue;
            }
            if (!lines && !out.empty() && out.back() != ' ') out += ' ';
            out += lines ? indent : "";
            out += entry.contents ? freshContents(std::get<ObjectEntry>(entry.item->what).contents, indent)
                                  : body(*entry.item, layout);
            out += lines ? "," + m_eol : ", ";
        }
        for (; next < n; ++next) out += splitLead(lead[next]).first;
        if (lines && !closing.empty()) lineEnded();
        out += closing;
        return out;
    }

    // An array of contents the file has, with the contents as they are now.
    std::string contentsArray(TextSpan written, const std::vector<FormItem>& contents, std::string_view indent) {
        const std::vector<TextSpan>* entries = m_src.entriesOf(written.begin);
        const TextSpan inner{written.begin + 1, written.end - 1};
        return "[" + list(inner, entries ? *entries : std::vector<TextSpan>{}, contents, indent, Layout::Inline) + "]";
    }

    // Items written afresh, one a line at INDENT, contents nested under them.
    std::string fresh(const std::vector<FormItem>& items, const std::string& indent) {
        std::string out;
        for (const FormItem& it : items) {
            out += indent + body(it, Layout::Inline) + "," + m_eol;
            if (const auto* o = std::get_if<ObjectEntry>(&it.what); o && !o->contents.empty())
                out += indent + freshContents(o->contents, indent) + "," + m_eol;
        }
        return out;
    }
    std::string freshContents(const std::vector<FormItem>& contents, const std::string& indent) {
        return "[" + m_eol + fresh(contents, indent + m_unit) + indent + "]";
    }

    // One item's own text: as written when unchanged, else its own text with
    // the changed keys put right, else afresh.
    std::string body(const FormItem& item, Layout layout) const {
        const std::string_view written = slice(item.written);
        const bool sameLayout = layout == Layout::Inline ? written.starts_with("{") : written.starts_with("[[");
        if (!item.written.empty() && sameLayout) {
            if (!item.changed) return std::string(written);
            if (std::optional<std::string> kept = patched(item, written, layout)) return *kept;
        }
        const std::string line = writeFormItem(item);
        if (layout == Layout::Inline) return lineEnds(line);
        const Snippet s("x = " + line);
        std::string out = "[[objects]]";
        for (const KeyText& k : keysOf(s, *s.root()["x"].as_table()))
            out += m_eol + lineEnds(std::string(s.slice({k.key.begin, k.value.end})));
        return out;
    }

    // The item's text as the form file reader reads it and the writer writes
    // it, or nothing when the reader refuses it.
    static std::optional<std::string> readBack(std::string_view text, Layout layout) {
        const std::string doc = layout == Layout::Inline
                                    ? "title = \"x\"\nsize = [1, 1]\nobjects = [\n" + std::string(text) + ",\n]\n"
                                    : "title = \"x\"\nsize = [1, 1]\n" + std::string(text) + "\n";
        try {
            FormDoc d = parseFormFile(doc, "item");
            if (d.objects.size() != 1) return std::nullopt;
            return lf(writeFormItem(d.objects.front()));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The item's own text with each key whose value changed given the new
    // value, keys it lost taken out and keys it gained put at its end.
    std::optional<std::string> patched(const FormItem& item, std::string_view written, Layout layout) const {
        try {
            const std::string prefix = layout == Layout::Inline ? "x = " : "";
            const Snippet was(prefix + std::string(written));
            const toml::table* wasTable = layout == Layout::Inline ? was.root()["x"].as_table()
                                                                   : was.root()["objects"][0].as_table();
            const std::string line = writeFormItem(item);
            const Snippet now("x = " + line);
            if (!wasTable) return std::nullopt;
            const std::vector<KeyText> before = keysOf(was, *wasTable), after = keysOf(now, *now.root()["x"].as_table());
            const std::optional<std::string> wasRead = readBack(written, layout);
            const std::size_t p = prefix.size();
            auto at = [p](TextSpan s) { return TextSpan{s.begin - p, s.end - p}; };
            std::vector<Edit> edits;
            for (std::size_t i = 0; i < before.size(); ++i) {
                const KeyText& k = before[i];
                if (k.value.empty()) return std::nullopt;
                if (const KeyText* n = keyNamed(after, k.name)) {
                    if (n->same != k.same) edits.push_back({at(k.value), lineEnds(std::string(now.slice(n->value)))});
                    continue;
                }
                // A key the writer leaves out: kept where it says what leaving it out says.
                TextSpan gone = layout == Layout::Tables
                                    ? TextSpan{lineStartIn(written, at(k.key).begin), lineEndIn(written, at(k.value).end)}
                                : i + 1 < before.size() ? TextSpan{at(k.key).begin, at(before[i + 1].key).begin}
                                : i > 0               ? TextSpan{at(before[i - 1].value).end, at(k.value).end}
                                                      : TextSpan{};
                if (gone.empty()) return std::nullopt;
                if (readBack(applied(written, {{gone, ""}}), layout) == wasRead) continue;
                edits.push_back({gone, ""});
            }
            const std::size_t end = at(before.back().value).end;
            for (const KeyText& n : after) {
                if (keyNamed(before, n.name)) continue;
                const std::string pair = lineEnds(std::string(now.slice({n.key.begin, n.value.end})));
                edits.push_back({{end, end}, layout == Layout::Inline ? ", " + pair : m_eol + pair});
            }
            std::string out = applied(written, std::move(edits));
            if (readBack(out, layout) != lf(line)) return std::nullopt;
            return out;
        } catch (const toml::parse_error&) {
            return std::nullopt;
        }
    }

    static std::size_t lineStartIn(std::string_view s, std::size_t at) {
        const std::size_t nl = at == 0 ? std::string_view::npos : s.rfind('\n', at - 1);
        return nl == std::string_view::npos ? 0 : nl + 1;
    }
    static std::size_t lineEndIn(std::string_view s, std::size_t at) {
        const std::size_t nl = s.find('\n', at);
        return nl == std::string_view::npos ? s.size() : nl + 1;
    }

    const FormDoc& m_doc;
    const FormSourceText& m_src;
    std::string_view m_text;
    std::string m_eol, m_unit;
};

}  // namespace

std::string rewriteFormFile(const FormDoc& doc) {
    const std::string plain = writeFormFile(doc);
    if (!doc.source) return plain;
    try {
        std::string kept = Rewriter(doc).text();
        // Only text that reads back as the document is written.
        if (lf(writeFormFile(parseFormFile(kept, doc.file))) == lf(plain)) return kept;
    } catch (const NotInLayout&) {
    } catch (const std::exception&) {
    }
    return plain;
}

}  // namespace tabulon
