/*
 * Writes UTF-8 to the standard streams and parses one command's options. Output failure is sticky:
 * after the first failed write or flush the error is said once, and every later print returns
 * false without writing. CliCommand keeps declared options in m_options and the options seen in
 * the parallel lists m_set and m_values; parse fills them, then runs the onSet callbacks in
 * declaration order.
 */
#include "core/Cli.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
// Set by CliPrintBytes on the first failure and never cleared.
bool g_outputFailed = false;
} // namespace

bool CliPrintBytes(const QByteArray& bytes) {
    if (g_outputFailed)
        return false;
    // Cleared so that a failure which leaves errno untouched is reported as "write failed" rather
    // than with a stale reason.
    errno = 0;
    const size_t written =
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    if (written == static_cast<size_t>(bytes.size()) && std::fflush(stdout) == 0)
        return true;
    const int error = errno;
    g_outputFailed = true;
    std::clearerr(stdout);
    CliError(QStringLiteral("tambrix-stats: cannot write to standard output: %1")
                 .arg(error ? qt_error_string(error) : QStringLiteral("write failed")));
    return false;
}

bool CliPrint(const QString& text) {
    return CliPrintBytes(text.toUtf8());
}

bool CliOutputFailed() {
    return g_outputFailed;
}

void CliError(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
    // A newline is added only when one is missing, so a message that ends in one gets no blank
    // line.
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool CliProgressWanted() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

CliCommand::CliCommand(const QString& usage, const QString& summary)
    : m_usage(usage), m_summary(summary) {}

void CliCommand::addOption(const QString& name, const QString& valueName, const QString& help) {
    m_options.push_back({name, valueName, help, {}});
}

void CliCommand::addFlag(const QString& name, const QString& help) {
    m_options.push_back({name, QString(), help, {}});
}

void CliCommand::addOption(const QString& name, const QString& valueName, const QString& help,
                           std::function<void(const QString&)> onSet) {
    m_options.push_back({name, valueName, help, std::move(onSet)});
}

void CliCommand::addNote(const QString& text) {
    m_notes.append(text);
}

const CliCommand::Option* CliCommand::find(const QString& name) const {
    for (const Option& o : m_options)
        if (o.name == name)
            return &o;
    return nullptr;
}

int CliCommand::parse(const QStringList& args) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            CliPrint(helpText());
            return kExitOk;
        }
        // A bare "--" and any argument not starting with "--", such as a "-x" short form other
        // than -h, is kept as positional; options after "--" are still parsed.
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            m_positional.append(a);
            continue;
        }
        QString name = a.mid(2);
        QString value;
        bool inlineValue = false;
        // Only the first '=' splits the argument: "--out=a=b" gives the name "out" and the value
        // "a=b".
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        const Option* o = find(name);
        if (!o)
            return usageError(QStringLiteral("unknown option --%1").arg(name));
        if (o->valueName.isEmpty()) {
            if (inlineValue)
                return usageError(QStringLiteral("--%1 takes no value").arg(name));
            value = QStringLiteral("1");
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                return usageError(
                    QStringLiteral("--%1 needs a value (%2)").arg(name, o->valueName));
            // The next argument is taken as the value even when it starts with "--".
            value = args[++i];
        }
        // A repeated option keeps its last value, at the position where it first appeared.
        const int at = m_set.indexOf(name);
        if (at >= 0) {
            m_values[at] = value;
        } else {
            m_set.append(name);
            m_values.append(value);
        }
    }
    // Callbacks run only after every argument has parsed without error, so none runs when parse
    // returns an exit code.
    for (const Option& o : m_options)
        if (o.onSet && isSet(o.name))
            o.onSet(value(o.name));
    return -1;
}

bool CliCommand::isSet(const QString& name) const {
    return m_set.contains(name);
}

QString CliCommand::value(const QString& name) const {
    const int at = m_set.indexOf(name);
    return at < 0 ? QString() : m_values[at];
}

int CliCommand::usageError(const QString& message) const {
    CliError(QStringLiteral("tambrix-stats: ") + message + QStringLiteral("\nUsage: ") + m_usage +
             QStringLiteral("\n(--help for more)"));
    return kExitUsage;
}

QString CliCommand::helpText() const {
    QString out = QStringLiteral("Usage: ") + m_usage + QStringLiteral("\n\n") + m_summary +
                  QLatin1Char('\n');
    if (!m_options.empty()) {
        out += QStringLiteral("\nOptions:\n");
        for (const Option& o : m_options) {
            QString left = QStringLiteral("  --") + o.name;
            if (!o.valueName.isEmpty())
                left += QLatin1Char(' ') + o.valueName;
            // The left part is padded to 26 columns but not cut, so a longer one pushes its help
            // text one space past its end.
            out += left.leftJustified(26) + QLatin1Char(' ') + o.help + QLatin1Char('\n');
        }
        // --help is never added to m_options; it is listed last, and only when some option exists.
        out += QStringLiteral("  --help").leftJustified(26) + QStringLiteral(" show this help\n");
    }
    for (const QString& n : m_notes)
        out += QLatin1Char('\n') + n + QLatin1Char('\n');
    return out;
}
