// An entry to assistive technology: its text by character, word and line,
// its cursor and selection, and editing it as the keys would.
#include "desktop/accessibility/nodes.h"

#include <algorithm>

#include "desktop/view/form_view.h"

namespace tabulon::desktop::accessible {

// The byte offset comes from bytesAt(). The rectangle found for it is in the view's coordinates,
// rounded outward to whole pixels, and only its corner is mapped to the screen.
QRect ObjectAccessible::characterRect(int offset) const {
    if (!isValid() || !m_object->isEntry()) return {};
    FormView* view = m_root->view();
    const std::string& t = m_object->entryText();
    const QRectF r = entryCharacterRect(*m_object, view->scale(), view, bytesAt(t, offset));
    if (r.isNull()) return {};
    const QRect px = r.toAlignedRect();
    return QRect(view->mapToGlobal(px.topLeft()), px.size());
}

// The point is in screen coordinates, as rect() is, so it is tested before being mapped into the
// view. A point outside the entry gives -1.
int ObjectAccessible::offsetAtPoint(const QPoint& point) const {
    if (!isValid() || !m_object->isEntry() || !rect().contains(point)) return -1;
    FormView* view = m_root->view();
    const int at = entryCursorAt(*m_object, view->scale(), view, view->mapFromGlobal(QPointF(point)));
    return characters(m_object->entryText(), at);
}

// Character offsets (UTF-16, as assistive technology counts) and an entry's byte offsets.
int characters(const std::string& text, int bytes) { return int(QString::fromUtf8(text.data(), bytes).size()); }
// Cuts the decoded text and measures the cut in UTF-8: in "né", 2 characters are 3 bytes. Counts
// past the end give the whole length. Negative ones must become 0 first, since left() would take
// them as the whole string.
int bytesAt(const std::string& text, int chars) {
    return int(QString::fromUtf8(text.data(), qsizetype(text.size())).left(std::max(0, chars)).toUtf8().size());
}

// The unit of text (character, word, line, ...) around `offset`, clamped
// into the text, in time that grows with the text only: [start, end).
std::pair<int, int> unitAt(const QString& text, int offset, QAccessible::TextBoundaryType type) {
    const int n = int(text.size());
    const int at = std::clamp(offset, 0, n);
    switch (type) {
        case QAccessible::CharBoundary: return {std::min(at, n), std::min(at + 1, n)};
        case QAccessible::WordBoundary: {
            if (n == 0) return {0, 0};
            // The end of the text has no character of its own, so it counts with the last one.
            const int o = at == n ? n - 1 : at;
            // Runs of other characters are units too: in "ab, cd" offset 1 gives [0, 2) and offset
            // 2 gives [2, 4).
            const auto inWord = [&](int k) { return text[k].isLetterOrNumber() || text[k] == '_'; };
            const bool word = inWord(o);
            int s = o, e = o;
            while (s > 0 && inWord(s - 1) == word) --s;
            while (e < n && inWord(e) == word) ++e;
            return {s, e};
        }
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary: {
            // A line break belongs to the line it ends, so the search starts before `at`: in
            // "ab\ncd" offset 2 gives [0, 3) and offset 3 gives [3, 5). At 0 the search would
            // start from -1, which Qt counts from the end.
            const int s = at == 0 ? 0 : int(text.lastIndexOf('\n', at - 1)) + 1;
            const int nl = int(text.indexOf('\n', at));
            return {s, nl < 0 ? n : nl + 1};
        }
        case QAccessible::NoBoundary: break;
    }
    return {0, n};
}

void ObjectAccessible::selection(int index, int* start, int* end) const {
    const auto [from, to] = std::minmax(m_object->cursor(), m_object->anchor());
    *start = *end = 0;
    if (index != 0 || from == to) return;
    *start = characters(m_object->entryText(), from);
    *end = characters(m_object->entryText(), to);
}
int ObjectAccessible::selectionCount() const { return m_object->cursor() != m_object->anchor() ? 1 : 0; }
void ObjectAccessible::addSelection(int start, int end) { setSelection(0, start, end); }
// A plain move to where the cursor already stands drops the selection and keeps the place.
void ObjectAccessible::removeSelection(int) { entry().moveCursor(entry().cursor()); }
void ObjectAccessible::setSelection(int, int start, int end) {
    // The order matters: the plain move sets the anchor at `start`, then the selecting move leaves
    // the cursor at `end`.
    entry().moveCursor(bytesAt(entry().entryText(), start));
    entry().moveCursor(bytesAt(entry().entryText(), end), Selecting::Yes);
}
int ObjectAccessible::cursorPosition() const { return characters(m_object->entryText(), m_object->cursor()); }
void ObjectAccessible::setCursorPosition(int position) { entry().moveCursor(bytesAt(entry().entryText(), position)); }
QString ObjectAccessible::text(int start, int end) const {
    const QString all = allText();
    start = std::clamp(start, 0, int(all.size()));
    // Bounded below by the clamped `start`, so a reversed range reads as empty.
    end = std::clamp(end, start, int(all.size()));
    return all.mid(start, end - start);
}
int ObjectAccessible::characterCount() const { return int(allText().size()); }

QString ObjectAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const QString all = allText();
    // An offset of -1 means the end of the text.
    std::tie(*start, *end) = unitAt(all, offset == -1 ? int(all.size()) : offset, type);
    return all.mid(*start, *end - *start);
}

QString ObjectAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const QString all = allText();
    const auto [s, e] = unitAt(all, offset == -1 ? int(all.size()) : offset, type);
    (void)e;
    // Without this, s - 1 would be clamped back to 0 and the first unit returned as its own
    // predecessor.
    if (s == 0) {
        *start = *end = 0;
        return {};
    }
    std::tie(*start, *end) = unitAt(all, s - 1, type);
    return all.mid(*start, *end - *start);
}

QString ObjectAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const QString all = allText();
    const auto [s, e] = unitAt(all, offset == -1 ? int(all.size()) : offset, type);
    (void)s;
    // At the end unitAt() would fall back to the last word and return it again.
    if (e >= all.size()) {
        *start = *end = int(all.size());
        return {};
    }
    // `e` is exclusive, so it is the next unit's first character; after a word that may be a
    // space.
    std::tie(*start, *end) = unitAt(all, e, type);
    return all.mid(*start, *end - *start);
}

QString ObjectAccessible::attributes(int, int* start, int* end) const {
    *start = 0;
    *end = characterCount();
    return {};
}

void ObjectAccessible::edit(int start, int end, const QString& text) {
    Form* form = isValid() ? m_root->form() : nullptr;
    if (!form || form->inModal() || !form->acceptsTyping(*m_object)) return;
    const int count = characterCount();
    start = std::clamp(start, 0, count);
    end = std::clamp(end, 0, count);
    // Reversed ranges are edited, not refused: with 5 characters, (9, 2) becomes (2, 5).
    if (end < start) std::swap(start, end);
    // Must come before the focus and selection are touched, and it ensures that Delete below has a
    // range to remove.
    if (start == end && text.isEmpty()) return;
    // The field takes the focus, as it would for the keys; the range becomes the selection and the text replaces it.
    form->setActive(entry());
    entry().moveCursor(bytesAt(entry().entryText(), start));
    entry().moveCursor(bytesAt(entry().entryText(), end), Selecting::Yes);
    if (text.isEmpty()) form->key(Key::Delete);
    else form->paste(text.toStdString());
}

}  // namespace tabulon::desktop::accessible
