/*
 * Moves a form's table to a record found by text, by number or at either end, and words the
 * outcome for the user. Each move is turned down while the form is modal; otherwise it runs inside
 * reading(), which hands database errors to the form. There mayLeave() comes first, because the
 * RecordSource posts whatever is still modified as part of its move. After a move that failed, a
 * record still modified is taken to mean that the post was refused.
 */
#include "data/record_search.h"

#include "engine/form.h"
#include "engine/utf8.h"
#include "engine/value.h"

namespace tabulon {

// Without wildcards, the characters LIKE treats specially get a backslash, so the query must use
// backslash as its escape character: 5%_a searched for anywhere becomes %5\%\_a%. With wildcards
// the text goes in as typed, and the match still adds its own % signs.
std::string likePattern(const Search& s) {
    std::string p;
    if (s.wildcards) {
        p = s.text;
    } else {
        for (const char c : s.text) {
            if (c == '%' || c == '_' || c == '\\') p += '\\';
            p += c;
        }
    }
    switch (s.match) {
        case Search::Match::Whole: return p;
        case Search::Match::Start: return p + "%";
        case Search::Match::Anywhere: return "%" + p + "%";
    }
    return p;
}

namespace {

// The text searched for as the status line quotes it: one line, not too long to read.
std::string quoted(const std::string& text) {
    // Counted in characters, not bytes, so the cut never splits a UTF-8 sequence. A text of
    // exactly 40 ends the loop at its end and gets no ellipsis; one of 41 does.
    constexpr std::size_t kShown = 40;
    std::string shown;
    std::size_t n = 0, i = 0;
    for (; i < text.size() && n < kShown; i = utf8::next(text, i), ++n)
        shown += text[i] == '\n' ? std::string(" ") : text.substr(i, utf8::next(text, i) - i);
    if (i < text.size()) shown += "…";
    return quoteText(shown);
}

// Whether the record may be left: asked as the navigator asks, answered No
// thrown away first. The move itself posts on Yes.
bool mayLeave(Form& form, RecordSource& r) {
    bool touched = false;
    // The active field counts only when it is bound to this same source; typing in another table's
    // field asks nothing here.
    if (Object& a = form.active(); a.recordCursor() == &r) touched = a.touched();
    // A new record is asked about even while it is still blank.
    if (!r.isNew() && !r.isModified() && !touched) return true;
    const Answer a = form.msgYesNoCancel("This is a new or modified record",
                                         "Do you wish to save these changes before moving to another record?");
    if (a == Answer::Cancel) return false;
    // Cancel drops a new record or shows the stored values again, which leaves the move nothing to
    // post.
    if (a == Answer::No) r.action(RecordAction::Cancel);
    return true;
}

void postFailed(Form& form) {
    form.msgStop("Attempt to post your changes failed", "Please check to make sure your entries are valid and try again.");
}

// A read the database refused is an engine error like any other, shown as one.
template <class Fn>
bool reading(Form& form, Fn&& fn) {
    // Stays false when fn throws, so a failed read never counts as a move.
    bool moved = false;
    form.guarded([&] {
        try {
            moved = fn();
        } catch (const DataError& e) {
            throw readFailure(e);
        }
    });
    return moved;
}

// ": record n of N", less what is not known yet; the position text shows it once counted.
std::string placeText(RecordSource& r) {
    const RecordSource::Place p = r.place();
    // Right after a find the place may still be under count in the background; the message then
    // goes out without it rather than wait.
    if (p.placed != RecordSource::Count::Counted) return "";
    std::string text = ": record " + std::to_string(p.position);
    if (p.counted == RecordSource::Count::Counted) text += " of " + std::to_string(p.count);
    return text;
}

}  // namespace

std::string searchedWhere(const Search& s, RecordSource& r, const std::string& label) {
    // Must come first: the column is dereferenced below, and a label means nothing for a search of
    // all columns.
    if (!s.column) return "every column";
    if (!label.empty()) return label;
    return r.backend().columns()[*s.column].name;
}

bool findRecord(Form& form, RecordSource& r, const Search& s, const std::string& where) {
    if (form.inModal()) return false;
    return reading(form, [&] {
        if (!mayLeave(form, r)) return false;
        // The search starts after the current record and goes round once, so OnlyThis means that
        // the current record is the sole match. It returns false like None, as the record stays
        // where it is.
        switch (r.find(s)) {
            case RecordSource::Found::Next:
                form.message("Found " + quoted(s.text) + " in " + where + placeText(r));
                return true;
            case RecordSource::Found::Wrapped:
                form.message("Past the last record, went on from the first: found " + quoted(s.text) + " in " + where +
                             placeText(r));
                return true;
            case RecordSource::Found::OnlyThis:
                form.message("No other record holds " + quoted(s.text) + " in " + where);
                return false;
            case RecordSource::Found::None:
                form.message("No record holds " + quoted(s.text) + " in " + where);
                return false;
            case RecordSource::Found::NotPosted: postFailed(form); return false;
        }
        return false;
    });
}

bool goToRecord(Form& form, RecordSource& r, long long n) {
    if (form.inModal()) return false;
    return reading(form, [&] {
        if (!mayLeave(form, r)) return false;
        if (r.goTo(n)) return true;
        // goTo() posts before it looks for the row, so edits still pending mean the post failed.
        // Otherwise failure() holds the reason, such as "There is no record 12: the table has 9
        // records", without its full stop.
        if (r.isModified()) postFailed(form);
        else form.msgStop("Can't go to record", r.failure() + ".");
        return false;
    });
}

bool endRecord(Form& form, RecordSource& r, RecordSource::Towards where) {
    if (form.inModal()) return false;
    return reading(form, [&] {
        if (!mayLeave(form, r)) return false;
        if (r.moveToEnd(where)) return true;
        // With nothing modified the table simply had no row to go to, and no box is shown.
        if (r.isModified()) postFailed(form);
        return false;
    });
}

}  // namespace tabulon
