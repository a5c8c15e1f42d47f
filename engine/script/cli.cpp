/*
 * Turns the command line into an Options value in one pass from left to right, then checks the
 * rules that span several options. An argument is a form file or an option, and an option's value
 * follows `=` or is the next argument. The first mistake ends the parse with one line in `error`
 * and nullopt, so no half-filled Options gets out. --help and --version just set flags, and the
 * rest of the line is still checked. Whether a file or database exists is not looked at here.
 */
#include "engine/script/cli.h"

#include <charconv>
#include <cstdlib>

namespace tabulon {

// TABULON_FORM_REFERENCE is joined to the text by the compiler, so it has to be a string literal.
// The defaults are written out by hand: samples, for one, has to agree with Options::form.
std::string usageText() {
    return "Usage: tabulon-samples [options] [FILE.tform]\n"
           "Opens the Object Control Samples form, a form file or a form for a table, in a window, or runs it\n"
           "headless from a script.\n"
           "\n"
           "  FILE.tform           the form file to open (see " TABULON_FORM_REFERENCE ")\n"
           "  --script FILE        run the script's user actions headless and print the transcript (- reads stdin)\n"
           "  --form NAME          the form to open: samples (default) or catalogue\n"
           "  --database DB        the database behind the catalogue form, a form file or --table: an SQLite\n"
           "                       file, or a PostgreSQL server as a URI (postgresql://user@host/db) or a libpq\n"
           "                       connection string (\"host=/run/postgresql dbname=office\")\n"
           "                       (a password in it is hidden from the process list once read; better\n"
           "                       leave it to PGPASSWORD or ~/.pgpass, or use --database-env)\n"
           "  --database-env VAR   the same, read from the environment variable VAR\n"
           "  --server-timeout S   how long a call to a server may take before it is given up (default 10;\n"
           "                       without it, the connection string's own connect_timeout)\n"
           "  --table NAME         a data-entry form for the table NAME of --database\n"
           "  --write-form FILE    write the form as a form file to edit, and exit\n"
           "  --seed N             seed of the random numbers behind rand()\n"
           "  --tones FILE.wav     also write every tone played to a WAV file\n"
           "  --screenshot FILE    draw the form offscreen to a PNG and exit\n"
           "  --zoom PERCENT       zoom of --screenshot (default 100) and of the window (default: as last set)\n"
           "  --window             with --script: run the script in the window on the real clock; `wait` lets\n"
           "                       the window run, `answer` answers its question boxes, the output is what\n"
           "                       call and show print and the boxes answered, and the window closes after\n"
           "                       the last line\n"
           "  --help               show this help\n"
           "  --version            show the version\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    // `form` starts as "samples", so its value cannot tell whether --form was given.
    bool namedForm = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        if (!a.starts_with("-")) {
            if (o.formFile) {
                error = "one form file at a time: \"" + *o.formFile + "\" and \"" + a + "\"";
                return std::nullopt;
            }
            o.formFile = a;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Split at the first `=` only, so a value may hold more: `--database=host=/run
        // dbname=office` gives the value `host=/run dbname=office`. A short option is not split.
        if (auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            inlineValue = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        // Takes the next argument as it is, even one that starts with a dash, which is how
        // `--script -` works. Advancing `i` keeps the loop from reading that argument again as an
        // option. Call it at most once for an option.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // These options do not call value(), so without this check `--window=no` would turn the
        // window on.
        if ((a == "--help" || a == "--version" || a == "--window") && inlineValue) {
            error = "option " + a + " takes no value";
            return std::nullopt;
        }
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version" || a == "-v") {
            o.version = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--script" || a == "--database" || a == "--tones" || a == "--screenshot" || a == "--form" ||
                   a == "--table" || a == "--write-form") {
            auto v = value();
            if (!v) return std::nullopt;
            // Both `--table=` and an empty next argument end up here.
            if (v->empty()) {
                error = "option " + a + " needs a non-empty value";
                return std::nullopt;
            }
            if (a == "--script") o.script = *v;
            else if (a == "--database") {
                // A second database is refused whichever of the two options gave the first, while
                // a repeated --script or --tones replaces the earlier value.
                if (o.database) {
                    error = "give the database once: --database or --database-env";
                    return std::nullopt;
                }
                o.database = *v;
            }
            else if (a == "--tones") o.tones = *v;
            else if (a == "--screenshot") o.screenshot = *v;
            else if (a == "--table") o.table = *v;
            else if (a == "--write-form") o.writeForm = *v;
            else {
                if (*v != "samples" && *v != "catalogue") {
                    error = "unknown form \"" + *v + "\": use samples or catalogue";
                    return std::nullopt;
                }
                o.form = *v;
                namedForm = true;
            }
        } else if (a == "--database-env") {
            auto v = value();
            if (!v) return std::nullopt;
            // A variable that is set but empty counts as missing, and an empty name is not looked
            // up at all.
            const char* set = v->empty() ? nullptr : std::getenv(v->c_str());
            if (!set || !*set) {
                error = "--database-env " + *v + ": the environment has no " + (v->empty() ? "such variable" : *v);
                return std::nullopt;
            }
            if (o.database) {
                error = "give the database once: --database or --database-env";
                return std::nullopt;
            }
            o.database = set;
        } else if (a == "--seed" || a == "--zoom" || a == "--server-timeout") {
            auto v = value();
            if (!v) return std::nullopt;
            std::uint64_t n = 0;
            // The number must fill the whole value: "1.5" stops at the point, "-5" does not parse
            // as unsigned, and a number beyond 64 bits sets `ec`.
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            if (v->empty() || ec != std::errc() || end != v->data() + v->size()) {
                error = "option " + a + " takes a whole number, not \"" + *v + "\"";
                return std::nullopt;
            }
            if (a == "--seed") {
                o.seed = n;
            } else if (a == "--server-timeout") {
                // Compared while still 64 bits wide, so the cast to int below cannot change the
                // number. --zoom does the same.
                if (n < 1 || n > 86'400) {
                    error = "--server-timeout takes seconds from 1 to 86400, not " + *v;
                    return std::nullopt;
                }
                o.serverTimeout = static_cast<int>(n);
            } else {
                if (n < 25 || n > 800) {
                    error = "--zoom takes a percentage from 25 to 800, not " + *v;
                    return std::nullopt;
                }
                o.zoom = static_cast<int>(n);
            }
        } else {
            // Quotes the argument as typed, since `a` has lost its `=value` by now.
            error = "unknown option \"" + args[i] + "\" (see --help)";
            return std::nullopt;
        }
    }
    // Checked after the loop because the options may come in any order. `--form samples` counts as
    // a choice although it names the default.
    if ((o.formFile ? 1 : 0) + (namedForm ? 1 : 0) + (o.table ? 1 : 0) > 1) {
        error = "open one form: a form file, --form or --table";
        return std::nullopt;
    }
    // --database-env fills the same field, so it satisfies this too.
    if (o.table && !o.database) {
        error = "--table needs --database FILE, the database the table is in";
        return std::nullopt;
    }
    return o;
}

}  // namespace tabulon
