#include "desktop/dock/method_listing.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace tabulon::desktop {

namespace {

constexpr const char* kRoot = ":/sources/";

// Every carried file by its path inside the project.
const QHash<QString, QString>& carriedFiles() {
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> all;
        QDirIterator it(kRoot, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) all.insert(f.fileName().mid(int(qstrlen(kRoot))), QString::fromUtf8(f.readAll()));
        }
        return all;
    }();
    return files;
}

// Past a string or character literal that opens at `i`.
qsizetype skipLiteral(const QString& s, qsizetype i) {
    const QChar quote = s[i];
    for (++i; i < s.size() && s[i] != quote; ++i)
        if (s[i] == '\\') ++i;
    return i;
}

// Past a comment that opens at `i`, or `i` itself when none does.
qsizetype skipComment(const QString& s, qsizetype i) {
    if (s.mid(i, 2) == "//") {
        const qsizetype end = s.indexOf('\n', i);
        return end < 0 ? s.size() : end;
    }
    if (s.mid(i, 2) == "/*") {
        const qsizetype end = s.indexOf("*/", i + 2);
        return end < 0 ? s.size() : end + 1;
    }
    return i;
}

// The position of the bracket that closes the one at `open`, or -1.
qsizetype matching(const QString& s, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '"' || c == '\'') i = skipLiteral(s, i);
        else if (c == '/' && skipComment(s, i) != i) i = skipComment(s, i);
        else if (c == '(' || c == '{' || c == '[') ++depth;
        else if ((c == ')' || c == '}' || c == ']') && --depth == 0) return i;
    }
    return -1;
}

// The last argument of a call, at the outer level of its brackets.
QString lastArgument(const QString& call) {
    const qsizetype open = call.indexOf('(');
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < call.size(); ++i) {
        const QChar c = call[i];
        if (c == '"' || c == '\'') i = skipLiteral(call, i);
        else if (c == '(' || c == '{' || c == '[') ++depth;
        else if (c == ')' || c == '}' || c == ']') --depth;
        else if (c == ',' && depth == 1) start = i + 1;
    }
    return call.mid(start, call.lastIndexOf(')') - start).trimmed();
}

// A function of the file named `name` taking a Call, with the comment lines just above it.
QString namedFunction(const QString& source, const QString& name) {
    const QRegularExpression def("^[A-Za-z][\\w:<>]*\\s+" + QRegularExpression::escape(name) + "\\(Call&[^)]*\\)\\s*\\{",
                                 QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = def.match(source);
    if (!m.hasMatch()) return {};
    const qsizetype end = matching(source, m.capturedEnd() - 1);
    if (end < 0) return {};
    qsizetype start = m.capturedStart();
    // Comment lines directly above say why the function does what it does.
    while (start > 0) {
        const qsizetype prev = source.lastIndexOf('\n', start - 2) + 1;
        if (!source.mid(prev, start - prev).trimmed().startsWith("//")) break;
        start = prev;
    }
    return source.mid(start, end + 1 - start);
}

}  // namespace

SourceFile carriedSource(std::string_view compiledPath) {
    const QString path = QString::fromUtf8(compiledPath.data(), qsizetype(compiledPath.size()));
    const QHash<QString, QString>& files = carriedFiles();
    // The compiler's path ends in the path inside the project, whatever the project's folder is.
    for (auto it = files.begin(); it != files.end(); ++it)
        if (path == it.key() || path.endsWith('/' + it.key())) return {it.key(), it.value()};
    return {};
}

QString methodText(const QString& source, int line) {
    if (line < 1) return {};
    qsizetype from = 0;
    for (int l = 1; l < line; ++l) {
        const qsizetype nl = source.indexOf('\n', from);
        if (nl < 0) return {};
        from = nl + 1;
    }
    const qsizetype lineEnd = source.indexOf('\n', from);
    const qsizetype call = source.indexOf(QRegularExpression("\\bmethod\\("), from);
    if (call < 0 || (lineEnd >= 0 && call > lineEnd)) return {};
    const qsizetype close = matching(source, source.indexOf('(', call));
    if (close < 0) return {};
    qsizetype end = source.indexOf('\n', close);
    if (end < 0) end = source.size();
    QString text = source.mid(from, end - from);
    // Lift the lines out of their indentation, as the first line stands.
    const qsizetype indent = text.size() - QString(text).remove(QRegularExpression("^ +")).size();
    QStringList lines = text.split('\n');
    for (QString& l : lines)
        if (l.left(indent).trimmed().isEmpty()) l.remove(0, std::min(indent, l.size()));
    text = lines.join('\n');
    const QString handler = lastArgument(source.mid(call, close + 1 - call));
    if (QRegularExpression("^[A-Za-z_]\\w*$").match(handler).hasMatch()) {
        const QString fn = namedFunction(source, handler);
        if (!fn.isEmpty()) text += "\n\n" + fn;
    }
    return text;
}

}  // namespace tabulon::desktop
