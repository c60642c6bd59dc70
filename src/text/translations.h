#pragma once
// The titles table of bilingual reports: the headings of layouts with their translations, one
// column per language, as read from translate.txt; and the lookup that page layout makes for
// every section and front-page heading. Pure logic: no ImGui, no qm::App.
//
// The table itself is never changed once it is made. Loading builds a new table and swaps it
// in, so a print or PDF job on the output worker keeps reading the table it started with (a
// copy of a Translations is a copy of that pointer) while the UI thread reloads the
// dictionaries.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class Translations {
public:
    /// Key text (the heading exactly as layouts write it) to its translations, one per language
    /// column in file order; an empty text is a column with no translation.
    using Table = std::map<std::string, std::vector<std::string>, std::less<>>;

    Translations();
    Translations(const Translations& other);
    Translations& operator=(const Translations& other);

    /// Adds the lines of a translate.txt text to the table (a later line of a key replaces an
    /// earlier one); what was loaded before stays. Lines that aren't entries are skipped.
    void Load(std::string_view text);
    /// Empties the table.
    void Clear();
    /// True when the table has no entries: every lookup gives its text unchanged.
    [[nodiscard]] bool Empty() const;
    /// The table as it is now; it never changes, however often the translations are reloaded.
    [[nodiscard]] std::shared_ptr<const Table> Snapshot() const;

    /// The printed form of a heading whose key is exactly `text`: the translation of the mode's
    /// language column alone or with the heading (see Lookup). `found` tells whether the key is
    /// in the table; when it isn't, or has no translation in that column, the result is `text`.
    [[nodiscard]] std::string Find(std::string_view text, int mode, bool& found) const;
    /// The heading as it should be printed for a page style's `translate` mode: 0 or less leaves
    /// it as written; mode n uses language column (n - 1) / 3 in form (n - 1) % 3, which is the
    /// translation alone, "heading / translation" or "translation / heading". A heading that
    /// isn't a key is tried again by its part before the first ":" (not at its start), the rest
    /// kept as written.
    [[nodiscard]] std::string Lookup(std::string_view text, int mode) const;

private:
    void Publish(std::shared_ptr<const Table> next);

    // NOTE: the lock guards only the copy and the swap of `table`, never a reading of the
    // table itself. std::atomic<std::shared_ptr> would do as much without it, but libstdc++
    // 12's implementation is reported as a data race by ThreadSanitizer.
    mutable std::mutex lock;
    std::shared_ptr<const Table> table;
    std::mutex loading; // one Load or Clear at a time, so that no lines are lost between them
};

}
