// The school's e-mail settings in its variables: read with their defaults and limits, and the
// pairs a save changes, stored base64url as an independent decoder reads them.

#include "output/email/email_settings.h"

#include "page/style.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(EmailSettings, AnEmptySchoolStartsWithTheDefaults)
{
    const EmailSettings settings = ReadEmailSettings({});
    EXPECT_EQ(settings.server, "");
    EXPECT_EQ(settings.user, "");
    EXPECT_EQ(settings.from, "");
    EXPECT_EQ(settings.subject, "School report for [forename] [surname] ([report]).");
    EXPECT_EQ(settings.message,
        "Please find attached the school report for [forename] [surname] ([report]).\n\n"
        "If you have any questions please contact the school office or [teacher] at the school.\n\n[head]");
    EXPECT_EQ(settings.mode, 2);
    EXPECT_EQ(settings.port, 587);
    EXPECT_FALSE(settings.higherQuality);
    EXPECT_FALSE(settings.pdf);
}

TEST(EmailSettings, TextsAreReadInEitherAlphabetAndWhatDoesNotDecodeIsEmpty)
{
    // "smtp.school.test?>" holds bytes whose base64 differs between the two alphabets.
    const SchoolVariables variables {
        { "smtpserver", EncodeVariable("smtp.school.test?>") },
        { "smtpuser", "b2ZmaWNlQHNjaG9vbC50ZXN0Pz4=" }, // standard alphabet, padded
        { "smtpfrom", "not base64 at all!" },
        { "smtpsubject", "" },
        { "smtpcomment", EncodeVariable("Dear parents of [name]") },
    };
    const EmailSettings settings = ReadEmailSettings(variables);
    EXPECT_EQ(settings.server, "smtp.school.test?>");
    EXPECT_EQ(settings.user, "office@school.test?>");
    EXPECT_EQ(settings.from, "");
    EXPECT_EQ(settings.subject, kDefaultEmailSubject) << "an empty subject is the default";
    EXPECT_EQ(settings.message, "Dear parents of [name]");
}

TEST(EmailSettings, ModePortAndSwitchesAreHeldToWhatWorks)
{
    struct Case {
        const char* ssl;   // null: absent
        const char* port;  // null: absent
        int mode;
        int wantedPort;
    };
    const Case cases[] = {
        { nullptr, nullptr, 2, 587 },
        { "", "", 2, 587 },
        { "0", nullptr, 0, 25 },
        { "1", "", 1, 465 },
        { "7", nullptr, 2, 587 },        // 3 or more is STARTTLS
        { "-3", nullptr, 0, 25 },        // below 0 is unencrypted
        { "1x", "2525abc", 1, 2525 },    // leading digits count
        { "2", "0", 2, 587 },            // no port is the mode's own, never port 1
        { "0", "-25", 0, 25 },
        { "1", "99999", 1, 65535 },
        { "1", "123456789012345678901234567890", 1, 65535 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ssl ? c.ssl : "(absent)") + " / " + (c.port ? c.port : "(absent)"));
        SchoolVariables variables;
        if (c.ssl)
            variables["smtpssl"] = c.ssl;
        if (c.port)
            variables["smtpport"] = c.port;
        const EmailSettings settings = ReadEmailSettings(variables);
        EXPECT_EQ(settings.mode, c.mode);
        EXPECT_EQ(settings.port, c.wantedPort);
    }
    for (const char* value : { "1", "0", "true", "01", " 1", "" }) {
        SCOPED_TRACE(value);
        const EmailSettings settings = ReadEmailSettings({ { "smtpemailhq", value }, { "smtppdf", value } });
        EXPECT_EQ(settings.higherQuality, std::string(value) == "1");
        EXPECT_EQ(settings.pdf, std::string(value) == "1");
    }
}

TEST(EmailSettings, HeldPortTakesNoPortAsTheModesOwn)
{
    EXPECT_EQ(HeldPort(0, 0), 25);
    EXPECT_EQ(HeldPort(-1, 1), 465);
    EXPECT_EQ(HeldPort(0, 2), 587);
    EXPECT_EQ(HeldPort(1, 2), 1);
    EXPECT_EQ(HeldPort(65535, 0), 65535);
    EXPECT_EQ(HeldPort(65536, 0), 65535);
    EXPECT_STREQ(EncryptionName(0), "Unencrypted");
    EXPECT_STREQ(EncryptionName(1), "SSL/TLS");
    EXPECT_STREQ(EncryptionName(2), "STARTTLS");
}

TEST(EmailSettings, OnlyWhatChangedIsNotedAndTextsAreStoredBase64Url)
{
    SchoolVariables stored {
        { "smtpserver", EncodeVariable("smtp.school.test") },
        { "smtpuser", EncodeVariable("office@school.test") },
        { "smtpfrom", EncodeVariable("Testfield Primary <office@school.test>") },
        { "smtpsubject", EncodeVariable("Report for [name]") },
        { "smtpcomment", EncodeVariable("Here it is.") },
        { "smtpssl", "1" },
        { "smtpport", "465" },
        { "smtpemailhq", "0" },
        { "smtppdf", "1" },
    };
    EmailSettings settings = ReadEmailSettings(stored);
    EXPECT_TRUE(EmailSettingChanges(stored, settings).empty()) << "settings read back change nothing";

    settings.subject = "Ä report?>~ for [name]";
    settings.port = 2465;
    settings.higherQuality = true;
    const auto changes = EmailSettingChanges(stored, settings);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].first, "smtpsubject");
    EXPECT_EQ(changes[1], (std::pair<std::string, std::string>("smtpport", "2465")));
    EXPECT_EQ(changes[2], (std::pair<std::string, std::string>("smtpemailhq", "1")));
    const std::string& encoded = changes[0].second;
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << encoded;
    // Python's own base64url reader gives the text back.
    const auto decoded = test::PythonMap("base64", "base64.urlsafe_b64decode(data + b'=' * (-len(data) % 4))",
        { encoded });
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], settings.subject);

    // A school that never kept settings: the defaults it starts with are noted when kept.
    const auto first = EmailSettingChanges({}, ReadEmailSettings({}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : first)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "smtpsubject", "smtpcomment", "smtpport", "smtpssl", "smtpemailhq", "smtppdf" }));
}

TEST(EmailSettings, ChangedPairsMergeIntoTheVariablesText)
{
    const SchoolVariables stored { { "smtpport", "25" } };
    VariableChanges changes(stored);
    changes.Note("smtpport", "25");
    changes.Note("smtpport", "587");
    changes.NoteEncoded("smtpserver", "");
    changes.NoteEncoded("smtpfrom", "a@b.test");
    ASSERT_EQ(changes.changed.size(), 2u);
    const std::string merged = MergeKeyValueText("top=150\r\nsmtpport=25\nfooter=Oakfield", changes.changed);
    EXPECT_EQ(merged, "top=150\rsmtpport=587\rfooter=Oakfield\rsmtpfrom=" + EncodeVariable("a@b.test") + "\r");
}

}
}
