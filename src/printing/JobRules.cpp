#include "JobRules.h"

#include "core/ExitStatusAndFolders.h"

namespace printing {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when
// malformed (overlong, surrogate, cut short, beyond U+10FFFF).
std::size_t decodeUtf8(const std::string &text, std::size_t at, unsigned long &codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length;
    unsigned long minimum;
    if (first < 0x80) {
        codePoint = first;
        return 1;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = first & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Letters and the like from U+00C0 on, without the invisible characters that
// would make two names look the same or turn the text around.
bool isKeptNonAscii(unsigned long c)
{
    if (c < 0xC0 || c == 0xD7 || c == 0xF7)
        return false;
    return !((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F)
             || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000);
}

// text cut to at most maxBytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string &text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void trimSpaces(std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
}

bool endsWithPdf(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char &c : tail)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return tail == ".pdf";
}

const char PdfExtension[] = ".pdf";
constexpr std::size_t MaxNameBytes = 100;

} // namespace

Options parseOptions(const std::string &text)
{
    Options options;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string name;
        while (i < n && !isBlank(text[i]) && text[i] != '=')
            name += text[i++];
        if (i >= n || text[i] != '=') {
            if (name.size() > 2 && name.compare(0, 2, "no") == 0)
                options.emplace_back(name.substr(2), "false");
            else if (!name.empty())
                options.emplace_back(name, "true");
            continue;
        }
        ++i;  // '='
        std::string value;
        while (i < n && !isBlank(text[i])) {
            const char c = text[i];
            if (c == '\\' && i + 1 < n) {
                value += text[i + 1];
                i += 2;
            } else if (c == '\'' || c == '"') {
                ++i;
                while (i < n && text[i] != c) {
                    if (text[i] == '\\' && i + 1 < n)
                        ++i;
                    value += text[i++];
                }
                if (i < n)
                    ++i;  // the closing quote
            } else if (c == '{') {
                // A collection, taken as written up to its matching brace.
                int depth = 0;
                char quote = 0;
                do {
                    const char d = text[i];
                    value += d;
                    if (quote) {
                        if (d == '\\' && i + 1 < n)
                            value += text[++i];
                        else if (d == quote)
                            quote = 0;
                    } else if (d == '\'' || d == '"') {
                        quote = d;
                    } else if (d == '{') {
                        ++depth;
                    } else if (d == '}') {
                        --depth;
                    }
                    ++i;
                } while (i < n && depth > 0);
            } else {
                value += c;
                ++i;
            }
        }
        if (!name.empty())
            options.emplace_back(name, value);
    }
    return options;
}

std::string findOption(const Options &options, const std::string &name, bool *found)
{
    std::string value;
    bool any = false;
    for (const auto &option : options) {
        if (option.first == name) {
            value = option.second;
            any = true;
        }
    }
    if (found)
        *found = any;
    return value;
}

std::string safeDocumentName(const std::string &title)
{
    std::string name;
    for (std::size_t i = 0; i < title.size();) {
        const char c = title[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            name += (isAsciiAlnum(c) || c == ' ' || c == '-' || c == '_' || c == '.') ? c : '_';
            ++i;
            continue;
        }
        unsigned long codePoint = 0;
        const std::size_t length = decodeUtf8(title, i, codePoint);
        if (length == 0) {
            name += '_';
            ++i;
        } else {
            name += isKeptNonAscii(codePoint) ? title.substr(i, length) : std::string("_");
            i += length;
        }
    }
    trimSpaces(name);
    // A leading dot would hide the file, and marks one still being written.
    for (char &c : name) {
        if (c != '.')
            break;
        c = '_';
    }
    if (endsWithPdf(name))
        name.erase(name.size() - 4);
    name = cutUtf8(name, MaxNameBytes - (sizeof(PdfExtension) - 1));
    trimSpaces(name);
    if (name.empty())
        name = "document";
    return name + PdfExtension;
}

std::string numberedName(const std::string &name, int number)
{
    const std::string stem = endsWithPdf(name) ? name.substr(0, name.size() - 4) : name;
    return stem + " (" + std::to_string(number) + ")" + PdfExtension;
}

bool isFaxNumber(const std::string &number)
{
    if (number.empty() || number.size() > 40 || number[0] == '-')
        return false;
    bool digit = false;
    for (const char c : number) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ' && c != '+' && c != '.' && c != '-' && c != '(' && c != ')')
            return false;
    }
    return digit;
}

std::string printableLine(const std::string &line, std::size_t maxBytes)
{
    std::string out = cutUtf8(line, maxBytes);
    for (char &c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    return out;
}

std::vector<std::string> OutputLines::take(const char *data, std::size_t size)
{
    std::vector<std::string> info;
    m_pending.append(data, size);
    std::size_t end;
    while ((end = m_pending.find('\n')) != std::string::npos) {
        line(m_pending.substr(0, end), info);
        m_pending.erase(0, end + 1);
    }
    if (m_pending.size() > 4096) {
        line(m_pending, info);
        m_pending.clear();
    }
    return info;
}

std::vector<std::string> OutputLines::finish()
{
    std::vector<std::string> info;
    if (!m_pending.empty())
        line(m_pending, info);
    m_pending.clear();
    return info;
}

void OutputLines::line(std::string text, std::vector<std::string> &info)
{
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    static const std::string ErrorPrefix = "error: ";
    if (text.compare(0, ErrorPrefix.size(), ErrorPrefix) == 0) {
        if (!m_lastError.empty())
            info.push_back(m_lastError);
        m_lastError = text.substr(ErrorPrefix.size());
    } else if (!text.empty()) {
        info.push_back(text);
    }
}

bool isUsableHome(const std::string &home)
{
    return !home.empty() && home[0] == '/' && home != "/";
}

namespace {

// home/relative, without the double slash of a home written with a trailing one.
std::string under(std::string home, const std::string &relative)
{
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? home : home + "/") + relative;
}

// Said when zirired ended without a word on whether the document went: killed,
// it cannot have told, and the backend cannot see how far the upload had got.
const std::string CheckTheSite = " sans avoir dit si le fax était parti : vérifiez-le sur le site avant de le renvoyer";

} // namespace

std::string configHome(const std::string &home)
{
    return under(home, zirired::DefaultConfigHome);
}

std::string dataHome(const std::string &home)
{
    return under(home, zirired::DefaultDataHome);
}

std::string settingsFile(const std::string &home)
{
    return configHome(home) + "/" + zirired::SettingsFolder + "/" + zirired::SettingsFile;
}

std::vector<std::string> outboxFolders()
{
    std::vector<std::string> folders;
    const std::string data = zirired::DefaultDataHome;
    std::size_t start = 0;
    for (std::size_t slash; (slash = data.find('/', start)) != std::string::npos; start = slash + 1)
        folders.push_back(data.substr(start, slash - start));
    folders.push_back(data.substr(start));
    folders.push_back(zirired::DataFolder);
    folders.push_back(zirired::OutboxFolder);
    return folders;
}

JobEnd judgeSend(const SendEnd &end, const std::string &number, int timeLimitMinutes)
{
    const std::string &last = end.lastError;
    const auto failed = [&last](const std::string &otherwise) { return JobEnd{false, true, last.empty() ? otherwise : last}; };
    const std::string timeLimit = "délai de " + std::to_string(timeLimitMinutes) + " minutes dépassé";
    if (!end.exited) {
        switch (end.stoppedBy) {
        case SendEnd::Stop::Cancelled:
            return {false, true, "envoi interrompu, zirired arrêté" + CheckTheSite};
        case SendEnd::Stop::TimeLimit:
            return {false, true, timeLimit + " : zirired arrêté" + CheckTheSite};
        case SendEnd::Stop::None:
            break;
        }
        return {false, true, "zirired arrêté par le signal " + std::to_string(end.code) + CheckTheSite};
    }
    switch (end.code) {
    case zirired::ExitSent:
        // Even when stopped: it had finished first.
        return {true, false, "Fax envoyé au " + number};
    case zirired::ExitUncertain:
        // The document went and no answer came: a retry could send it twice, and the
        // user must look on the site before printing again.
        return failed(zirired::UncertainSendText);
    case zirired::ExitQuota:
        return {false, true, "limite d'envoi de fax atteinte"};
    case zirired::ExitFailed:
        // A failure or the site's refusal; the upload may have reached the site.
        return failed("échec de l'envoi du fax");
    case zirired::ExitUsage:
        // Refused before anything was sent: the same job would be refused again, so
        // it is cancelled rather than left to a policy that might retry it or stop
        // the queue for everyone.
        return failed("envoi refusé par zirired avant tout envoi");
    case zirired::ExitSigint:
    case zirired::ExitSigterm:
        // Stopped and ended by itself. Its status says only that it was stopped; once
        // the document had gone, its last line says the fax may have been sent.
        if (last.find(zirired::UncertainSendText) != std::string::npos)
            return failed(zirired::UncertainSendText);
        if (end.stoppedBy == SendEnd::Stop::TimeLimit)
            return {false, true, timeLimit + " : envoi arrêté"};
        if (end.stoppedBy == SendEnd::Stop::Cancelled)
            return {false, false, "envoi interrompu"};
        break;
    default:
        break;
    }
    return failed("zirired a terminé avec le code " + std::to_string(end.code));
}

} // namespace printing
