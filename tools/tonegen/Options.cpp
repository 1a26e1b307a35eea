/*
 * Turns the tone generator's arguments into an Options value, or into one translated message
 * saying why they were refused. ParseOptions walks the words once, splits off a value given with
 * "=", and hands it to the setter that SetterOf finds by name. Each setter checks its text before
 * storing a number or label, and an empty Refusal means it was accepted. The first refusal ends
 * the parsing and the partly filled Options are dropped. What depends on several options together
 * is checked after the walk, so their order does not matter. HelpText describes the same options
 * separately and has to be kept in step by hand.
 */
#include "tools/tonegen/Options.h"

#include "core/Tunings.h"

#include <QCoreApplication>
#include <QString>

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>

const char* const kToolName = TONES_EXECUTABLE;

namespace {

constexpr double kLowestA4 = kLowestA4Hz;
constexpr double kHighestA4 = kHighestA4Hz;
// Limits are inclusive. The refusal messages and HelpText repeat them as literal numbers, so a
// change here has to be made there too.
constexpr double kShortest = 0.5;
constexpr double kLongest = 30.0;
constexpr int kLowestRate = 22050;
constexpr int kHighestRate = 192000;

// Splits at spaces, commas and tabs. Empty words are skipped, so "D2, A2" gives two words although
// two separators stand between them.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no separator after it and is still waiting here.
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// Joined from the tuning table itself, so the refusal in SetTuning and the help list a new tuning
// without further changes.
std::string TuningNames() {
    std::string names;
    for (const Pitch::NamedTuning& t : Pitch::NamedTunings()) {
        names += names.empty() ? "" : ", ";
        names += t.Name;
    }
    return names;
}

using Refusal = std::optional<OptionError>;

// The user's own words, as given (the arguments come as UTF-8 on every system).
QString Given(const std::string& text) {
    return QString::fromUtf8(text);
}

OptionError Refused(const QString& text) {
    return OptionError{text.toStdString()};
}

// Refuses only an empty name; whether the folder exists is not looked at here.
Refusal SetOutput(const std::string& dir, Options& options) {
    if (dir.empty()) {
        return Refused(
            QCoreApplication::translate("ToneOptions", "пустое имя папки в параметре --output"));
    }
    options.OutputDir = dir;
    return std::nullopt;
}

Refusal SetA4(const std::string& text, Options& options) {
    const auto hz = core::ParseNumber(text);
    if (!hz || *hz < kLowestA4 || *hz > kHighestA4) {
        return Refused(
            QCoreApplication::translate(
                "ToneOptions", "--a4 «%1»: нужна частота ля первой октавы от 400 до 480 Гц")
                .arg(Given(text)));
    }
    options.A4Hz = *hz;
    return std::nullopt;
}

Refusal SetTuning(const std::string& text, Options& options) {
    const auto tuning = Pitch::FindTuning(text);
    if (!tuning) {
        return Refused(QCoreApplication::translate("ToneOptions",
                                                   "--tuning «%1»: неизвестный строй; известны: %2")
                           .arg(Given(text), QString::fromStdString(TuningNames())));
    }
    options.Notes = *tuning;
    // The label keeps the name as the user typed it.
    options.TuningLabel = text;
    return std::nullopt;
}

// Takes exactly six notes, string 6 first, so index 0 is string 6 and index 5 is string 1.
Refusal SetNotes(const std::vector<std::string>& notes, Options& options) {
    if (notes.size() != 6) {
        return Refused(QCoreApplication::translate(
                           "ToneOptions",
                           "--notes: нужно ровно шесть нот, от 6-й струны к 1-й, например "
                           "\"D2 A2 D3 G3 B3 E4\"; указано %1")
                           .arg(notes.size()));
    }
    std::string label;
    for (std::size_t s = 0; s < 6; ++s) {
        const auto note = Pitch::ParseNote(notes[s]);
        if (!note) {
            return Refused(QCoreApplication::translate(
                               "ToneOptions",
                               "--notes: «%1» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3")
                               .arg(Given(notes[s])));
        }
        // Written note by note, so a bad fourth note leaves three new ones in options. That does
        // no harm because ParseOptions returns the refusal instead of the options.
        options.Notes[s] = *note;
        // Joined with single spaces whatever separated the notes on the command line: "D2,A2"
        // becomes "D2 A2".
        label += (s ? " " : "") + notes[s];
    }
    options.TuningLabel = label;
    return std::nullopt;
}

Refusal SetLength(const std::string& text, Options& options) {
    const auto seconds = core::ParseNumber(text);
    if (!seconds || *seconds < kShortest || *seconds > kLongest) {
        return Refused(QCoreApplication::translate(
                           "ToneOptions", "--length «%1»: нужна длительность от 0.5 до 30 с")
                           .arg(Given(text)));
    }
    options.LengthSeconds = *seconds;
    return std::nullopt;
}

Refusal SetRate(const std::string& text, Options& options) {
    const auto rate = core::ParseNumber(text);
    // A fraction is refused rather than cut off: for 44100.5 floor gives 44100, which differs.
    // With the range also tested first, the cast to int below loses nothing.
    if (!rate || *rate != std::floor(*rate) || *rate < kLowestRate || *rate > kHighestRate) {
        return Refused(QCoreApplication::translate(
                           "ToneOptions",
                           "--rate «%1»: нужна целая частота дискретизации от 22050 до 192000 Гц")
                           .arg(Given(text)));
    }
    options.SampleRate = static_cast<int>(*rate);
    return std::nullopt;
}

Refusal SetBits(const std::string& text, Options& options) {
    // Compared as text, so "24.0" or "024" is refused and std::stoi below can meet only three
    // strings, none of which makes it throw.
    if (text != "16" && text != "24" && text != "32") {
        return Refused(QCoreApplication::translate(
                           "ToneOptions", "--bits «%1»: разрядность может быть 16, 24 или 32")
                           .arg(Given(text)));
    }
    options.Bits = std::stoi(text);
    return std::nullopt;
}

// The options that take one value (--notes gathers its own), by name.
using Setter = Refusal (*)(const std::string& text, Options& options);
// Null means no setter of this kind. That covers unknown names and also --notes, which the caller
// tells apart itself.
Setter SetterOf(const std::string& name) {
    if (name == "--output" || name == "-o") {
        return SetOutput;
    }
    if (name == "--a4") {
        return SetA4;
    }
    if (name == "--tuning") {
        return SetTuning;
    }
    if (name == "--length") {
        return SetLength;
    }
    if (name == "--rate") {
        return SetRate;
    }
    if (name == "--bits") {
        return SetBits;
    }
    return nullptr;
}

}  // namespace

std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args) {
    Options options;
    // The same state that --tuning standard would leave. The lookup is dereferenced untested, so
    // the table must contain that name.
    options.Notes = *Pitch::FindTuning("standard");
    options.TuningLabel = "standard";
    bool tuningGiven = false;
    bool notesGiven = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--output=a=b" gives the value "a=b". Short options are not
        // split: "-o=x" stays whole and is refused as unknown. The value has to be copied before
        // resize cuts it off the name.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Parsing goes on after --help, so a wrong option later in the line is still refused.
        if (name == "--help" || name == "-h") {
            options.Help = true;
            continue;
        }
        if (name == "--force") {
            if (inlineValue) {
                return Refused(QCoreApplication::translate(
                    "ToneOptions", "параметр --force не принимает значения"));
            }
            options.Force = true;
            continue;
        }
        const Setter set = SetterOf(name);
        if (!set && name != "--notes") {
            return Refused(QCoreApplication::translate("ToneOptions", "неизвестный параметр «%1»")
                               .arg(Given(args[i])));
        }
        std::optional<std::string> text = inlineValue;
        // Looks at the next word only when no "=" was given. "--a4=" counts as a value, an empty
        // one, and does not swallow the word after it. The next word is taken even if it begins
        // with a dash.
        if (!text && i + 1 < args.size()) {
            text = args[++i];
        }
        if (!text) {
            return Refused(
                QCoreApplication::translate("ToneOptions", "не указано значение параметра %1")
                    .arg(Given(name)));
        }
        Refusal refusal;
        if (set) {
            refusal = set(*text, options);
            // Remembers that the option was seen at all; a later option must not reset it.
            tuningGiven = tuningGiven || name == "--tuning";
        } else {
            std::vector<std::string> notes = Words(*text);
            // Six separate words are fine too: --notes D2 A2 D3 G3 B3 E4.
            while (!inlineValue && notes.size() < 6 && i + 1 < args.size() &&
                   !args[i + 1].starts_with("-")) {
                // Runs only while fewer than six notes are gathered, so a quoted list of six never
                // enters. For D2 A2 D3 G3 B3 E4 as separate words it takes five more. A word
                // starting with a dash stops it, which leaves the next option alone. One word may
                // hold several notes and overshoot six; SetNotes then refuses the count.
                for (const std::string& w : Words(args[++i])) {
                    notes.push_back(w);
                }
            }
            refusal = SetNotes(notes, options);
            notesGiven = true;
        }
        if (refusal) {
            return *refusal;
        }
    }
    // Both options write the same notes and label, so the later one would silently win without
    // this test.
    if (tuningGiven && notesGiven) {
        return Refused(QCoreApplication::translate(
            "ToneOptions", "укажите либо --tuning, либо --notes, но не оба"));
    }
    // Needs the final notes and the final A4 together, since the reference shifts every frequency.
    // Checked inside the loop, the answer would depend on which option came first.
    if (const core::TuningCheck check = core::CheckTuning(options.Notes, options.A4Hz);
        check.Error == core::TuningError::NoteOutOfRange) {
        return Refused(QCoreApplication::translate(
                           "ToneOptions", "нота %1 вне диапазона гитары (от 20 до 2000 Гц)")
                           .arg(QString::fromStdString(Pitch::NoteName(check.Note))));
    }
    return options;
}

// Builds the bilingual help in one string; the tool's name and the list of tunings are filled in,
// while limits and defaults are plain text.
std::string HelpText() {
    std::ostringstream text;
    const std::string name = kToolName;
    text << name
         << " — записывает шесть эталонных звуков струн 1st.wav … 6th.wav для настройщика "
            "гитары.\n"
         << name
         << " — writes the six reference string tones 1st.wav … 6th.wav for the tuner.\n"
            "\n"
            "Использование / usage: "
         << name
         << " [параметры / options]\n"
            "\n"
            "  --output ПАПКА    куда записать файлы (папка должна существовать); по умолчанию "
            "текущая\n"
            "                    folder to write to (must exist); default: current folder\n"
            "  --a4 ГЦ           частота ля первой октавы, от 400 до 480; по умолчанию 440\n"
            "                    reference A4 in Hz, 400 to 480 (e.g. 432, 442, 443); default 440\n"
            "  --tuning СТРОЙ    строй / named tuning; по умолчанию standard (E2 A2 D3 G3 B3 E4):\n"
            "                    "
         << TuningNames()
         << "\n"
            "  --notes \"НОТЫ\"    шесть нот от 6-й струны к 1-й, например \"D2 A2 D3 G3 B3 E4\";\n"
            "                    диезы и бемоли: F#3, Bb3; си — B или H / six notes, string 6\n"
            "                    first; H is B natural\n"
            "  --length С        длительность звука в секундах, от 0.5 до 30; по умолчанию 4\n"
            "                    tone length in seconds; default 4\n"
            "  --rate ГЦ         частота дискретизации, от 22050 до 192000; по умолчанию 48000\n"
            "                    sample rate; default 48000\n"
            "  --bits N          разрядность PCM: 16, 24 или 32; по умолчанию 16 / bit depth\n"
            "  --force           перезаписать и чужие файлы с этими именами; без него программа\n"
            "                    заменяет только файлы, записанные ею самой\n"
            "                    (и символические ссылки: заменяется сама ссылка)\n"
            "                    also replace files of these names that this tool did not write\n"
            "  --help            эта справка / this help\n"
            "\n"
            "Файл 1st.wav — струна 1 (самая высокая, E4 в стандартном строе), 6th.wav — струна 6.\n"
            "Коды выхода / exit codes: 0 — готово, 1 — файлы не записаны, 2 — неверные "
            "параметры.\n";
    return text.str();
}
