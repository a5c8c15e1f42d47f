#pragma once
// The source text of the form's methods. The program carries the files of
// the form and its samples (built in as resources under :/sources/), so the
// inspector can show a method where it was written, with no source tree at hand.

#include <QString>
#include <string_view>

namespace tabulon::desktop {

// The built-in copy of the file a method records as its place (the path the
// compiler saw): its path inside the project, and its text. Both are empty
// when the program does not carry that file.
struct SourceFile {
    QString path;
    QString text;
};
SourceFile carriedSource(std::string_view compiledPath);

// The text of the method bound on `line` (1-based) of `source`: from that
// line to the end of its method(...) call, matched by parentheses and braces
// outside strings and comments. When the handler is a function of the file
// named in the call, that function follows, with the comment above it.
// Empty when the line binds no method.
QString methodText(const QString& source, int line);

}  // namespace tabulon::desktop
