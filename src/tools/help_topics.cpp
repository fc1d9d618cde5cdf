/*
 * Supplies the help window with topic titles and the text for each. The titles are a fixed list in
 * code; the texts come from one compiled-in string, which the parser cuts into numbered sections.
 * A section's number is matched against the position in the title list, so the two sources must be
 * changed together. Both lists are built on first use and then shared by reference for the rest of
 * the run.
 */
#include "tools/help_topics.h"

#include <charconv>

#include "help_topics_data.h"

namespace dopplix {

// Inserting or removing a node shifts the index of every node after it, and the section numbers in
// the help data must shift too: "Verzeichnis-Dialog" is index 4 and takes its text from section 4.
// Depth may rise by at most one from a node to the next, because HelpWindow hangs each node under
// the last one a level higher.
const std::vector<HelpNode>& HelpTree() {
    static const std::vector<HelpNode> tree = {
        {0, "Was ist Dopplix?"},
        {0, "Schnellstart"},
        {0, "Die Programmoberfläche"},
        {0, "Verzeichnisse hinzufügen"},
        {1, "Verzeichnis-Dialog"},
        {1, "Drag & Drop"},
        {0, "Das Hauptmenü"},
        {1, "Datei"},
        {2, "Importieren"},
        {2, "Exportieren"},
        {2, "Hinzufügen"},
        {1, "Bearbeiten"},
        {2, "Liste"},
        {2, "Suffix"},
        {2, "Dateien"},
        {2, "Ordner"},
        {2, "Suche"},
        {1, "Einstellungen"},
        {2, "Vergleich"},
        {3, "Dateiname"},
        {3, "Dateigröße"},
        {3, "Binär"},
        {3, "CRC"},
        {2, "Filter"},
        {3, "Include-Suffix"},
        {3, "Exclude-Suffix"},
        {3, "Verzeichnisse"},
        {2, "Speichern"},
        {1, "Tools"},
        {2, "Leere Verz."},
        {2, "Neue Dateien"},
        {2, "Recovery"},
        {2, "Aufgaben"},
        {2, "Verknüpfung"},
        {0, "Einzelne Dateien vergleichen"},
        {1, "Hinzufügen"},
        {1, "Anzeigen"},
        {1, "Bearbeiten"},
        {1, "Vergleichen & Löschen"},
        {0, "Ergebnisliste bearbeiten"},
        {1, "Einträge markieren"},
        {1, "Einträge entfernen"},
        {1, "Kontextmenü"},
        {2, "Öffnen"},
        {2, "Verschieben"},
        {2, "Löschen"},
        {2, "Durch harte Links ersetzen"},
        {2, "Durch Reflinks ersetzen"},
        {2, "CRC-Check"},
        {2, "Vergleich"},
        {2, "Explorer"},
        {0, "Weiteres"},
        {1, "Sicherheit beim Löschen"},
        {1, "Datum & Dateigröße"},
        {1, "Fenstergröße"},
        {1, "Mp3-Support"},
    };
    return tree;
}

namespace {

bool Blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

std::string_view StripCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Blank lines inside the text survive; only those at its ends go. Lines are joined with '\n'
// between them and none after the last. Clearing `lines` leaves the vector ready for the next
// section.
void Finish(HelpSection& section, std::vector<std::string_view>& lines, std::vector<HelpSection>& out) {
    while (!lines.empty() && Blank(lines.back())) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && Blank(lines[first])) ++first;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) section.text += '\n';
        section.text += lines[i];
    }
    out.push_back(std::move(section));
    lines.clear();
}

}  // namespace

HelpParseResult ParseHelpTopics(std::string_view data) {
    HelpParseResult result;
    std::optional<HelpSection> current;
    std::vector<std::string_view> lines;
    std::size_t lineNumber = 0;
    while (!data.empty()) {
        std::size_t end = data.find('\n');
        std::string_view line = StripCr(data.substr(0, end));
        // A last line without a newline is still parsed, and emptying `data` then ends the loop.
        data = end == std::string_view::npos ? std::string_view{} : data.substr(end + 1);
        ++lineNumber;
        if (line.starts_with("== ")) {
            std::string_view rest = line.substr(3);
            HelpSection next;
            auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), next.id);
            // For "== 12 Suffix" the number stops at the space and the title is "Suffix". A
            // missing, negative or overflowing number is refused, and so is "== 12" with no space
            // after it.
            if (ec != std::errc{} || next.id < 0 || ptr == rest.data() + rest.size() || *ptr != ' ') {
                result.error = "line " + std::to_string(lineNumber) + ": bad section header";
                return result;
            }
            next.title = std::string(rest.substr(static_cast<std::size_t>(ptr - rest.data()) + 1));
            // A section is stored only when the next header or the end of the data is reached.
            if (current) Finish(*current, lines, result.sections);
            current = std::move(next);
        } else if (current) {
            lines.push_back(line);
        } else if (!Blank(line) && !line.starts_with("#")) {
            result.error = "line " + std::to_string(lineNumber) + ": text before the first section";
            return result;
        }
    }
    if (current) Finish(*current, lines, result.sections);
    return result;
}

std::string_view HelpTopicsData() { return kHelpTopicsData; }

const std::vector<std::string>& HelpTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out(HelpTree().size());
        // The loop's reference to the member keeps the whole parse result alive until the loop
        // ends. Of two sections with the same number the later one wins, and numbers beyond the
        // tree are skipped.
        for (auto& section : ParseHelpTopics(HelpTopicsData()).sections)
            if (static_cast<std::size_t>(section.id) < out.size()) out[section.id] = std::move(section.text);
        return out;
    }();
    return texts;
}

}  // namespace dopplix
