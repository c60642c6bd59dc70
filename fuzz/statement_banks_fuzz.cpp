// Statement-bank files and the school's bank list as hostile bytes. A bank file is refused
// only when it is UTF-16 big-endian; every line it gives is one line of the text (no line
// break in a tab's, level's or statement's text); the file's name gives a kind of 0 to 2. The
// bank list, read with a few subjects that name banks, offers each bank once and in order.
#include "school/school_records.h"
#include "text/bank_list.h"
#include "text/statement_banks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "statement banks fuzz: %s\n", what);
        std::abort();
    }
}

static bool OneLine(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    qm::banks::Bank bank;
    const bool bigEndian = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    const bool read = qm::banks::ParseBank(bytes, bank);
    Check(read || bigEndian, "a bank text other than UTF-16 big-endian was refused");
    if (!read)
        Check(bank.tabs.empty(), "a refused bank kept tabs");
    for (const qm::banks::Tab& tab : bank.tabs) {
        Check(OneLine(tab.name), "a tab name holds a line break");
        for (const qm::banks::Level& level : tab.levels) {
            Check(OneLine(level.name) && OneLine(level.tooltip), "a level holds a line break");
            for (const qm::banks::Item& item : level.items)
                Check(OneLine(item.text), "a statement holds a line break");
        }
    }

    // The first line of the bytes as the file's name.
    qm::banks::NameBank(bytes.substr(0, std::min<size_t>(bytes.find('\n'), 200)), bank);
    Check(bank.kind >= 0 && bank.kind <= 2, "a bank kind out of range");

    // The bytes as the school's bank list, with subjects naming banks of their own.
    std::vector<qm::legacy::Subject> subjects(3);
    subjects[0].name = "English";
    subjects[0].bank = "English";
    subjects[1].name = "Science";
    subjects[1].bank = std::string(bytes.substr(0, 16));
    subjects[2].name = "Maths";
    const std::vector<qm::BankListEntry> list = qm::ParseBankList(bytes, subjects);
    for (size_t i = 0; i < list.size(); ++i) {
        Check(list[i].kind >= 0 && list[i].kind <= 2, "a bank list entry of an unknown kind");
        if (i > 0)
            Check(!qm::CompareNoCase(list[i].name, list[i - 1].name), "the bank list isn't sorted");
    }
    if (!list.empty()) {
        // Taking an offered bank away and offering it again gives a list that reads.
        const std::string without = qm::BankListTakeAway(bytes, list.front());
        const std::string again = qm::BankListOffer(without, list.front().name);
        (void)qm::ParseBankList(again, subjects);
    }
    return 0;
}
