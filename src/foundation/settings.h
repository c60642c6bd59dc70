#pragma once
// The teacher's own settings on this computer, kept in settings.ini in the Settings folder: one
// field per key of the file, read by Load and written whole by Save. The AI-access token is
// kept in the credential store, never in the file. Plain record: no ImGui, no qm::App.

#include "foundation/key_value_list.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class CredentialStore;

/// Credential-store target of the AI-access token; the program's own, apart from the targets
/// of the AI and voice accounts.
inline constexpr std::string_view kMcpTokenTarget = "Slatewise/mcp_token";

/// The first line of every settings file written.
inline constexpr std::string_view kSettingsComment
    = "# Settings: plain key=value lines. Safe to edit while the program is closed.";

struct Settings {
    // Fields in the order in which a new file lists them; each is named like its key.
    int theme = 0;                      // 0 follows the desktop, 1 light, 2 dark
    int accent = 0;                     // 0 the program's own accent colour, 1 the desktop's
    float ui_scale = 1.0f;              // factor on all interface text, 0.75..2
    int layout_version = 0;             // panel arrangement version of layout.ini
    int window_x = 0;                   // main window place and size in screen pixels
    int window_y = 0;
    int window_w = 0;                   // used at start only when width and height are above 0
    int window_h = 0;
    bool window_maximised = false;
    float report_zoom = 1.0f;           // zoom of the report page, 0.25..4
    bool continuous_redraw = false;
    bool show_performance = false;
    bool animations = true;
    bool page_breaks = false;
    bool word_count = true;
    bool pronouns = true;
    bool assessment_margin = true;
    bool spelling = true;
    bool quick_replace = true;
    std::string dictionary_checked;     // "%Y-%m-%d" of the last daily check
    std::string layouts_checked;        // "%Y-%m-%d"
    std::string icons_checked;          // "%Y-%m-%d"
    bool print_skip_blank = false;
    bool print_spare_blank = false;
    bool print_copies = true;
    bool print_rotate_landscape = true;
    bool easy_passwords = true;
    bool script_native = true;
    bool script_word_wrap = false;
    std::string last_script;
    std::string plugins_off;            // plug-in names separated by ","
    std::map<std::string, std::string> subject_bank; // subject -> statement bank
    std::vector<std::string> ai_account; // one compact JSON object each; keys are in the credential store
    std::string ai_default;
    bool ai_stream = true;
    int ai_access = 2;                  // 1 read, 2 also write, 3 also macros, scripts and plug-ins
    bool ai_picture = false;
    bool ai_use_credits = true;
    bool fit_width = true;
    bool click_sounds = true;
    bool colourful_icons = true;
    bool tab_rows = true;
    int history_copies = 20;            // 0..999
    int undo_kept = 200;                // 0..999
    bool ruler_h = false;
    bool ruler_v = false;
    bool tutorial_camera = true;
    std::string tutorial_voice;         // "off", empty for the tutorial's own, or a voice id
    int tutorial_voice_speed = 100;     // per cent, 50..200
    std::vector<std::string> voice_account; // keys are in the credential store
    std::string ai_credit_tier = "standard"; // never empty after Load
    int mcp_access = 0;                 // 0 off, 1 read, 2 edit, 3 files
    int mcp_port = 8657;                // loopback port of the AI-access server
    std::string ai_models_checked;      // "%Y-%m-%d"
    // The label of the keystream that scrambles the school's AI key in its details; every copy
    // of the program must use the same one to read what another wrote. Never empty after Load.
    std::string ai_school_key_label = "Slatewise school AI key v1";
    bool check_updates = true;
    std::string updates_checked;        // "%Y-%m-%d"
    std::string skip_update;
    int crash_reports = 0;              // 0 ask, 1 always send, 2 never send
    std::string mcp_token;              // kept under kMcpTokenTarget, never in the file
    bool mcp_show_names = false;
    std::string plugin_panels;          // "plug-in/panel" items separated by "||"
    std::string print_pages;            // page ranges; empty prints every page
    int pdf_dpi = 254;                  // 127, 254 or 508
    bool pdf_jpeg = false;
    bool pdf_per_pupil = false;
    bool pdf_open = true;
    std::vector<std::string> school_code;
    std::vector<std::string> web_school; // in small letters
    int last_school_code = 0;           // position in school_code; beyond it: the demonstration school
    std::string last_user;
    int connection = 0;                 // 0..2
    bool use_ssl = true;
    bool proxy_on = false;
    bool proxy_tunnel = false;
    bool beta = false;
    std::string proxy_host;
    std::string proxy_user;             // the proxy password is held in memory only, elsewhere
    int proxy_port = 80;                // 1..65535
    int proxy_type = 0;                 // 0 HTTP, 1 SOCKS4, 2 SOCKS5
    std::string school_server = "school.slatewise.example";    // host[:port]; never empty after Load
    std::string school_server_2 = "school2.slatewise.example"; // the server's other name; empty: none
    std::string banks_checked;          // "%Y-%m-%d"
    std::string banks_version;
    int bank_type = 0;                  // 0 years, 1 levels, 2 full
    bool two_spaces = true;
    bool surname_first = true;          // after Load, true exactly when pupil_sort is odd
    int pupil_sort = 1;                 // 0..13
    // Where the Admin menu sends the administrator of a school on the newer web API.
    std::string school_web_app = "https://app.slatewise.example/";

    /// The pairs as last read from or written to the file: keeps unknown keys and the file's
    /// order through a save.
    KeyValueList entries;

    /// Where mcp_token is kept; set by the owner before Load and Save. Without one the token
    /// lives in memory only (and is still never written to the file).
    CredentialStore* credentials = nullptr;
    /// The token `credentials` is known to hold, as last read from or written to it; empty
    /// when it holds none or couldn't be read. Save goes to the store only when mcp_token
    /// differs, so that a token that couldn't be read (a locked keyring) is never deleted, and
    /// saving the settings doesn't ask the keyring every time.
    std::string storedToken;

    /// Reads the file into the fields; when it can't be read, nothing changes.
    void Load(const std::filesystem::path& path);
    /// Writes every key and the lines of the keys this version doesn't know; true when the
    /// file was written.
    bool Save(const std::filesystem::path& path);
};

}
