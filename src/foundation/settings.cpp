// Reading and writing settings.ini. Every key is listed once, in VisitKeys, in the order a new
// file is written; the reader and the writer walk that one list, so a key can't be read under
// one name and written under another, or be left out of one of them.
//
//   Load:  ReadFile -> entries.Parse -> VisitKeys(KeyReader)   (getters, defaults, clamps)
//   Save:  VisitKeys(KeyWriter) -> token to the credential store -> comment + entries.Format()
//          -> WriteFileAtomic
//
// The defaults live only in the field initialisers of Settings: the reader takes them from one
// default-constructed object.

#include "foundation/settings.h"

#include "foundation/credential_store.h"
#include "foundation/files.h"

#include <algorithm>
#include <charconv> // to_chars
#include <climits>
#include <cmath>

namespace qm {

namespace {

const Settings& Defaults()
{
    static const Settings defaults;
    return defaults;
}

// The key of a map's entries that a plain "name=value" line can't carry ("subject_bank_escaped").
std::string EscapedMapKey(const char* key)
{
    return std::string(key) + "_escaped";
}

// A plain line "key=name=value" is cut at line breaks, its value is trimmed of blanks, tabs and
// line breaks at both ends and then split at its first "=". An entry reads back from one only
// when its name has no "=", neither part has a line break, the name doesn't start with what the
// trimming takes and the value doesn't end with it.
bool ReadsBackPlainly(std::string_view name, std::string_view value)
{
    constexpr std::string_view kTrimmed = " \t\r\n";
    if (name.find_first_of("=\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    if (!name.empty() && kTrimmed.find(name.front()) != std::string_view::npos)
        return false;
    return value.empty() || kTrimmed.find(value.back()) == std::string_view::npos;
}

struct KeyReader {
    Settings& settings;
    const KeyValueList& entries;

    void Int(const char* key, int Settings::*field, int low = INT_MIN, int high = INT_MAX)
    {
        settings.*field = std::clamp(entries.GetInt(key, Defaults().*field), low, high);
    }
    void Port(const char* key, int Settings::*field)
    {
        // A port outside 1024..65535 would bind a random port (0) or be cut short by the
        // socket's 16 bits: it reads as the default instead.
        int value = entries.GetInt(key, Defaults().*field);
        settings.*field = value >= 1024 && value <= 65535 ? value : Defaults().*field;
    }
    void Number(const char* key, float Settings::*field, double low, double high)
    {
        double value = entries.GetNumber(key, Defaults().*field);
        // "nan" and "inf" read as numbers, but no scale or zoom can use them; NaN would even
        // pass the clamp.
        if (!std::isfinite(value))
            value = Defaults().*field;
        settings.*field = (float)std::clamp(value, low, high);
    }
    void Dpi(const char* key, int Settings::*field)
    {
        // Read as a number and cut to a whole number; only the three qualities are kept. The
        // range test comes first so that NaN or a huge value is never converted to int.
        double value = entries.GetNumber(key, Defaults().*field);
        int dpi = Defaults().*field;
        if (value >= 127 && value < 509) {
            int cut = (int)value;
            if (cut == 127 || cut == 254 || cut == 508)
                dpi = cut;
        }
        settings.*field = dpi;
    }
    void Bool(const char* key, bool Settings::*field)
    {
        settings.*field = entries.GetBool(key, Defaults().*field);
    }
    void Text(const char* key, std::string Settings::*field)
    {
        settings.*field = entries.Has(key) ? entries.GetText(key) : Defaults().*field;
    }
    void TextNotEmpty(const char* key, std::string Settings::*field)
    {
        settings.*field = entries.GetText(key);
        if ((settings.*field).empty())
            settings.*field = Defaults().*field;
    }
    void List(const char* key, std::vector<std::string> Settings::*field)
    {
        settings.*field = entries.GetAll(key);
    }
    void Map(const char* key, std::map<std::string, std::string> Settings::*field)
    {
        // Both keys are read in file order, so a later line for a subject wins whichever key
        // it is under. A plain value is split at its first "=" as it always was; an escaped
        // one that doesn't decode is skipped like a plain one without "=".
        const std::string escapedKey = EscapedMapKey(key);
        auto& map = settings.*field;
        map.clear();
        for (const auto& [pairKey, value] : entries.pairs) {
            bool escaped = pairKey == escapedKey;
            if (!escaped && pairKey != key)
                continue;
            size_t equals = value.find('=');
            if (equals == std::string::npos)
                continue;
            std::string name = value.substr(0, equals);
            std::string entry = value.substr(equals + 1);
            if (escaped && !(UnescapeValuePart(name, name) && UnescapeValuePart(entry, entry)))
                continue;
            map[std::move(name)] = std::move(entry);
        }
    }
    void Token(const char* key, std::string Settings::*field)
    {
        // The credential store holds the token; a line left in the file by an older version
        // is taken over, and the next save moves it into the store.
        std::string stored;
        if (settings.credentials && settings.credentials->Load(kMcpTokenTarget, stored) && !stored.empty())
            settings.*field = stored;
        else
            settings.*field = entries.GetText(key);
        settings.storedToken = std::move(stored);
    }
    void PupilSort(const char* key, int Settings::*field, int low, int high)
    {
        // Files from before the fourteen orders only have surname_first, read just before.
        int fallback = settings.surname_first ? 1 : 0;
        settings.*field = std::clamp(entries.GetInt(key, fallback), low, high);
        settings.surname_first = settings.*field % 2 == 1;
    }
};

struct KeyWriter {
    const Settings& settings;
    KeyValueList& entries;

    void Int(const char* key, int Settings::*field, int = 0, int = 0)
    {
        char buffer[16];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, settings.*field);
        entries.SetText(key, std::string_view(buffer, (size_t)(result.ptr - buffer)));
    }
    void Port(const char* key, int Settings::*field) { Int(key, field); }
    void Number(const char* key, float Settings::*field, double, double)
    {
        entries.SetNumber(key, settings.*field);
    }
    void Dpi(const char* key, int Settings::*field) { entries.SetNumber(key, settings.*field); }
    void Bool(const char* key, bool Settings::*field) { entries.SetBool(key, settings.*field); }
    void Text(const char* key, std::string Settings::*field) { entries.SetText(key, settings.*field); }
    void TextNotEmpty(const char* key, std::string Settings::*field) { Text(key, field); }
    void List(const char* key, std::vector<std::string> Settings::*field)
    {
        entries.SetAll(key, settings.*field);
    }
    void Map(const char* key, std::map<std::string, std::string> Settings::*field)
    {
        // Entries go under the key as "name=value" lines, the form every earlier file has, when
        // they read back so; the others go escaped under a key of their own, which earlier
        // versions keep untouched as a key they don't know.
        std::vector<std::string> plain;
        std::vector<std::string> escaped;
        for (const auto& [name, value] : settings.*field) {
            if (ReadsBackPlainly(name, value))
                plain.push_back(name + "=" + value);
            else
                escaped.push_back(EscapeValuePart(name) + "=" + EscapeValuePart(value));
        }
        entries.SetAll(key, plain);
        entries.SetAll(EscapedMapKey(key), escaped);
    }
    // The token never goes into the file, whatever the file held (Save stores it).
    void Token(const char* key, std::string Settings::*) { entries.SetAll(key, {}); }
    void PupilSort(const char* key, int Settings::*field, int, int) { Int(key, field); }
};

template<typename Visitor>
void VisitKeys(Visitor& keys)
{
    keys.Int("theme", &Settings::theme, 0, 2);
    keys.Int("accent", &Settings::accent, 0, 1);
    keys.Number("ui_scale", &Settings::ui_scale, 0.75, 2);
    keys.Int("layout_version", &Settings::layout_version);
    keys.Int("window_x", &Settings::window_x);
    keys.Int("window_y", &Settings::window_y);
    keys.Int("window_w", &Settings::window_w);
    keys.Int("window_h", &Settings::window_h);
    keys.Bool("window_maximised", &Settings::window_maximised);
    keys.Number("report_zoom", &Settings::report_zoom, 0.25, 4);
    keys.Bool("continuous_redraw", &Settings::continuous_redraw);
    keys.Bool("show_performance", &Settings::show_performance);
    keys.Bool("animations", &Settings::animations);
    keys.Bool("page_breaks", &Settings::page_breaks);
    keys.Bool("word_count", &Settings::word_count);
    keys.Bool("pronouns", &Settings::pronouns);
    keys.Bool("assessment_margin", &Settings::assessment_margin);
    keys.Bool("spelling", &Settings::spelling);
    keys.Bool("quick_replace", &Settings::quick_replace);
    keys.Text("dictionary_checked", &Settings::dictionary_checked);
    keys.Text("layouts_checked", &Settings::layouts_checked);
    keys.Text("icons_checked", &Settings::icons_checked);
    keys.Bool("print_skip_blank", &Settings::print_skip_blank);
    keys.Bool("print_spare_blank", &Settings::print_spare_blank);
    keys.Bool("print_copies", &Settings::print_copies);
    keys.Bool("print_rotate_landscape", &Settings::print_rotate_landscape);
    keys.Bool("easy_passwords", &Settings::easy_passwords);
    keys.Bool("script_native", &Settings::script_native);
    keys.Bool("script_word_wrap", &Settings::script_word_wrap);
    keys.Text("last_script", &Settings::last_script);
    keys.Text("plugins_off", &Settings::plugins_off);
    keys.Map("subject_bank", &Settings::subject_bank);
    keys.List("ai_account", &Settings::ai_account);
    keys.Text("ai_default", &Settings::ai_default);
    keys.Bool("ai_stream", &Settings::ai_stream);
    keys.Int("ai_access", &Settings::ai_access);
    keys.Bool("ai_picture", &Settings::ai_picture);
    keys.Bool("ai_use_credits", &Settings::ai_use_credits);
    keys.Bool("fit_width", &Settings::fit_width);
    keys.Bool("click_sounds", &Settings::click_sounds);
    keys.Bool("colourful_icons", &Settings::colourful_icons);
    keys.Bool("tab_rows", &Settings::tab_rows);
    keys.Int("history_copies", &Settings::history_copies, 0, 999);
    keys.Int("undo_kept", &Settings::undo_kept, 0, 999);
    keys.Bool("ruler_h", &Settings::ruler_h);
    keys.Bool("ruler_v", &Settings::ruler_v);
    keys.Bool("tutorial_camera", &Settings::tutorial_camera);
    keys.Text("tutorial_voice", &Settings::tutorial_voice);
    keys.Int("tutorial_voice_speed", &Settings::tutorial_voice_speed, 50, 200);
    keys.List("voice_account", &Settings::voice_account);
    keys.TextNotEmpty("ai_credit_tier", &Settings::ai_credit_tier);
    keys.Int("mcp_access", &Settings::mcp_access);
    keys.Port("mcp_port", &Settings::mcp_port);
    keys.Text("ai_models_checked", &Settings::ai_models_checked);
    keys.TextNotEmpty("ai_school_key_label", &Settings::ai_school_key_label);
    keys.Bool("check_updates", &Settings::check_updates);
    keys.Text("updates_checked", &Settings::updates_checked);
    keys.Text("skip_update", &Settings::skip_update);
    keys.Int("crash_reports", &Settings::crash_reports, 0, 2);
    keys.Token("mcp_token", &Settings::mcp_token);
    keys.Bool("mcp_show_names", &Settings::mcp_show_names);
    keys.Text("plugin_panels", &Settings::plugin_panels);
    keys.Text("print_pages", &Settings::print_pages);
    keys.Dpi("pdf_dpi", &Settings::pdf_dpi);
    keys.Bool("pdf_jpeg", &Settings::pdf_jpeg);
    keys.Bool("pdf_per_pupil", &Settings::pdf_per_pupil);
    keys.Bool("pdf_open", &Settings::pdf_open);
    keys.List("school_code", &Settings::school_code);
    keys.List("web_school", &Settings::web_school);
    keys.Int("last_school_code", &Settings::last_school_code);
    keys.Text("last_user", &Settings::last_user);
    keys.Int("connection", &Settings::connection, 0, 2);
    keys.Bool("use_ssl", &Settings::use_ssl);
    keys.Bool("proxy_on", &Settings::proxy_on);
    keys.Bool("proxy_tunnel", &Settings::proxy_tunnel);
    keys.Bool("beta", &Settings::beta);
    keys.Text("proxy_host", &Settings::proxy_host);
    keys.Text("proxy_user", &Settings::proxy_user);
    keys.Int("proxy_port", &Settings::proxy_port, 1, 65535);
    keys.Int("proxy_type", &Settings::proxy_type, 0, 2);
    keys.TextNotEmpty("school_server", &Settings::school_server);
    keys.Text("school_server_2", &Settings::school_server_2);
    keys.Text("banks_checked", &Settings::banks_checked);
    keys.Text("banks_version", &Settings::banks_version);
    keys.Int("bank_type", &Settings::bank_type, 0, 2);
    keys.Bool("two_spaces", &Settings::two_spaces);
    keys.Bool("surname_first", &Settings::surname_first);
    keys.PupilSort("pupil_sort", &Settings::pupil_sort, 0, 13);
    keys.TextNotEmpty("school_web_app", &Settings::school_web_app);
}

}

void Settings::Load(const std::filesystem::path& path)
{
    std::string text;
    if (!ReadFile(path, text))
        return;
    entries.Parse(text);
    KeyReader reader { *this, entries };
    VisitKeys(reader);
}

bool Settings::Save(const std::filesystem::path& path)
{
    KeyWriter writer { *this, entries };
    VisitKeys(writer);

    // A store that fails keeps the token in memory only: it is still never written in clear,
    // and the next save tries the store again.
    if (credentials && mcp_token != storedToken) {
        bool done = mcp_token.empty() ? credentials->Delete(kMcpTokenTarget) : credentials->Save(kMcpTokenTarget, mcp_token);
        if (done)
            storedToken = mcp_token;
    }

    std::string text(kSettingsComment);
    text += '\n';
    text += entries.Format();
    return WriteFileAtomic(path, text);
}

}
