// Caption and chapter tracks and their text forms. Times are rounded the same way everywhere
// (halves away from zero), so that a cue's start and the chapter box's start agree.

#include "tutorial/captions.h"

#include <cmath>
#include <cstdio>

namespace qm {

void CaptionTrack::Show(double time, std::string_view text)
{
    // The same text again is the one already showing: its start stays.
    if (text == currentText)
        return;
    Close(time);
    currentText = std::string(text);
    currentStart = time;
}

void CaptionTrack::Close(double time)
{
    if (!currentText.empty() && time > currentStart)
        entries.push_back({ currentStart, time, currentText });
    currentText.clear();
    currentStart = time;
}

std::string CueTime(double seconds, char separator)
{
    // NaN counts as 0 too: a cue time must always be a valid time.
    if (!(seconds > 0))
        seconds = 0;
    const long long ms = std::llround(seconds * 1000.0);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d%c%03d", ms / 3600000, int((ms / 60000) % 60),
        int((ms / 1000) % 60), separator, int(ms % 1000));
    return text;
}

std::string CleanCueText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            continue;
        // Empty lines end a cue in both formats, and a leading line break would make one.
        if (c == '\n' && (out.empty() || out.back() == '\n'))
            continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    // "-->" inside a cue would read as a timing line; replacing one at a time also catches the
    // arrows that a replacement makes ("--->" becomes "->", not "-->").
    for (size_t at = out.find("-->"); at != std::string::npos; at = out.find("-->"))
        out.replace(at, 3, "->");
    return out;
}

std::string ChapterTime(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    const long long s = (long long)std::floor(seconds);
    char text[64];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

std::string MakeSrt(const std::vector<TimedText>& entries)
{
    std::string out;
    int number = 0;
    for (const TimedText& entry : entries) {
        const std::string text = CleanCueText(entry.text);
        if (text.empty())
            continue;
        out += std::to_string(++number);
        out += '\n';
        out += CueTime(entry.start, ',') + " --> " + CueTime(entry.end, ',');
        out += '\n';
        out += text;
        out += "\n\n";
    }
    return out;
}

std::string MakeWebVtt(const std::vector<TimedText>& entries)
{
    std::string out = "WEBVTT\n\n";
    for (const TimedText& entry : entries) {
        const std::string text = CleanCueText(entry.text);
        if (text.empty())
            continue;
        out += CueTime(entry.start, '.') + " --> " + CueTime(entry.end, '.');
        out += '\n';
        out += text;
        out += "\n\n";
    }
    return out;
}

std::string MakeChapterList(const std::vector<TimedText>& entries, std::string_view openingName)
{
    std::string out;
    if (entries.empty())
        return out;
    const bool lateStart = entries.front().start >= 1.0;
    if (lateStart && !openingName.empty()) {
        out += "0:00 ";
        out += openingName;
        out += '\n';
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const TimedText& entry = entries[i];
        // A first chapter within the first second is the video's start.
        out += ChapterTime(i == 0 && !lateStart ? 0.0 : entry.start);
        out += ' ';
        for (char c : entry.text)
            out += c == '\n' ? ' ' : c;
        out += '\n';
    }
    return out;
}

}
