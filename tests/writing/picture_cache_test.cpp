// The picture cache against the stand-in school server: a picture downloaded once and kept
// sealed on this computer, read back from there after the cache is cleared, fetched again
// when its crc changes, the failures (offline, refusals, bytes that aren't a picture) and
// when a failed picture is asked for again, removing one picture, and the pictures a
// pupil's report registers before layout.

#include "app/app.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "page/font_library.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "school/school_files.h"
#include "support/school_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qm;

namespace {

class PictureCacheTest : public test::SchoolAppTest {
protected:

    // How often the stand-in has served the picture's file.
    int Downloads(int id) const
    {
        const json::Value tables = server.Tables();
        const json::Value* count = tables.Get("downloads").Find(std::to_string(id));
        return count ? std::stoi(count->Text()) : 0;
    }

    // The picture's cache file unsealed; false when it isn't there or doesn't open.
    bool ReadCacheFile(int id, std::string& plain) const
    {
        std::string blob;
        std::string error;
        return ReadFile(app.ImageCachePath(id), blob) && platform::UnprotectData(blob, app.OfflineEntropy(), plain, error);
    }

    void WriteCacheFile(int id, const std::string& plain)
    {
        std::string sealed;
        ASSERT_TRUE(platform::ProtectData(plain, app.OfflineEntropy(), sealed));
        ASSERT_TRUE(WriteFileAtomic(app.ImageCachePath(id), sealed));
    }

    // Asks for the picture and runs frames until its entry is no longer requested.
    int Want(int id)
    {
        app.WantImage(id);
        EXPECT_TRUE(Pump([&] { return app.pictureCache.count(id) && app.pictureCache[id].state != 0; }));
        return app.pictureCache.count(id) ? app.pictureCache[id].state : -1;
    }

    // Sets the crc that the school's records and the open class give picture `id`.
    void SetCrc(int id, const std::string& crc)
    {
        for (legacy::Image& record : app.schoolRecord.images)
            if (record.id == id)
                record.crc = crc;
        app.openClass.pictures[id].crc = crc;
    }

    // The stand-in's picture file (PNG) of `id`.
    std::string ServerPicture(int id) const
    {
        std::string bytes;
        EXPECT_TRUE(Base64Decode(server.Tables().Get("pictures").Get(std::to_string(id)).Text(), bytes));
        return bytes;
    }
};

}

TEST_F(PictureCacheTest, APictureIsDownloadedOnceAndKeptSealed)
{
    SignIn();
    // No picture: nothing asked, no entry.
    for (int id : { 0, -3 }) {
        app.WantImage(id);
        EXPECT_EQ(app.pictureCache.count(id), 0u) << id;
    }

    app.WantImage(1);
    ASSERT_EQ(app.pictureCache.count(1), 1u);
    EXPECT_EQ(app.pictureCache[1].state, 0); // requested
    app.WantImage(1);                        // asked again while under way: nothing more sent
    // The frame that delivers the download hands the bytes to the decoding worker: the entry
    // is still requested then, and a later frame takes the decoded picture.
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0; }));
    EXPECT_EQ(app.pictureCache[1].state, 0);
    ASSERT_TRUE(Pump([&] { return app.pictureCache[1].state != 0; }));
    const CachedPicture& logo = app.pictureCache[1];
    ASSERT_EQ(logo.state, 1);
    ASSERT_TRUE(logo.image);
    EXPECT_EQ(logo.image->width, 160);
    EXPECT_EQ(logo.image->height, 100);
    EXPECT_EQ(logo.image->rgba.size(), 160u * 100u * 4u);
    EXPECT_EQ(logo.texture, nullptr); // made at the first draw only
    EXPECT_EQ(Downloads(1), 1);

    // The sealed copy: the crc, a line feed, the file as the server sent it.
    std::string plain;
    ASSERT_TRUE(ReadCacheFile(1, plain));
    EXPECT_EQ(plain, "v:1\n" + ServerPicture(1));
    // Sealed, not in the clear.
    std::string blob;
    ASSERT_TRUE(ReadFile(app.ImageCachePath(1), blob));
    EXPECT_EQ(blob.find("\x89PNG"), std::string::npos);

    // A ready picture is never asked for again, however long it is kept.
    AdvanceClock(3600);
    app.WantImage(1);
    EXPECT_EQ(app.client->PendingCount(), 0);

    // After the cache is cleared the sealed copy serves, with no second download.
    // It too is decoded off the UI thread.
    app.ClearPictures();
    EXPECT_TRUE(app.pictureCache.empty());
    app.WantImage(1);
    EXPECT_EQ(app.pictureCache[1].state, 0);
    EXPECT_EQ(app.client->PendingCount(), 0);
    ASSERT_TRUE(Pump([&] { return app.pictureCache[1].state != 0; }));
    EXPECT_EQ(app.pictureCache[1].state, 1);
    EXPECT_EQ(app.client->PendingCount(), 0);
    EXPECT_EQ(Downloads(1), 1);
}

TEST_F(PictureCacheTest, TheCacheFileIsUsedOnlyWhenItsCrcLineMatches)
{
    SignIn();
    ASSERT_EQ(Want(1), 1);
    ASSERT_EQ(Downloads(1), 1);

    // The picture changed on the server: the copy is passed over, the picture fetched and the
    // copy rewritten under the new crc.
    json::Value images = server.Tables().Get("images");
    for (json::Value& record : images.items)
        if (record.Get("id").Text() == "1")
            record.Set("crc", json::Value::MakeString("v:2"));
    ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("images", images))));
    SetCrc(1, "v:2");
    app.ClearPictures();
    ASSERT_EQ(Want(1), 1);
    EXPECT_EQ(Downloads(1), 2);
    std::string plain;
    ASSERT_TRUE(ReadCacheFile(1, plain));
    EXPECT_EQ(plain.substr(0, 4), "v:2\n");

    // A picture whose crc is unknown is kept under an empty first line and reused while the
    // crc stays empty.
    SetCrc(2, "");
    app.openClass.pictures.erase(2);
    ASSERT_EQ(Want(2), 1);
    ASSERT_TRUE(ReadCacheFile(2, plain));
    EXPECT_EQ(plain, "\n" + ServerPicture(2));
    const int before = Downloads(2);
    app.ClearPictures();
    EXPECT_EQ(Want(2), 1);
    EXPECT_EQ(Downloads(2), before);

    // A copy without any line feed, or one sealed under another entropy, counts as absent.
    struct Case {
        const char* name;
        std::string plain;
        bool otherEntropy;
    };
    const std::string png = ServerPicture(1);
    for (const Case& c : { Case { "no line feed", "v:2" + png, false }, Case { "other entropy", "v:2\n" + png, true },
             Case { "not a picture", "v:2\nnot a picture at all", false } }) {
        SCOPED_TRACE(c.name);
        app.ClearPictures();
        if (c.otherEntropy) {
            std::string sealed;
            ASSERT_TRUE(platform::ProtectData(c.plain, "another teacher's entropy", sealed));
            ASSERT_TRUE(WriteFileAtomic(app.ImageCachePath(1), sealed));
        } else {
            ASSERT_NO_FATAL_FAILURE(WriteCacheFile(1, c.plain));
        }
        const int downloads = Downloads(1);
        ASSERT_EQ(Want(1), 1);
        EXPECT_EQ(Downloads(1), downloads + 1);
        ASSERT_TRUE(ReadCacheFile(1, plain));
        EXPECT_EQ(plain, "v:2\n" + png); // overwritten with the good copy
    }
}

TEST_F(PictureCacheTest, OfflineAPictureWithoutACopyFailsAtOnceAndIsTriedAgainLater)
{
    SignIn();
    app.offline = true;
    app.WantImage(1);
    ASSERT_EQ(app.pictureCache.count(1), 1u);
    EXPECT_EQ(app.pictureCache[1].state, 2);
    EXPECT_EQ(app.client->PendingCount(), 0);

    // Not asked for again at once, every frame...
    app.WantImage(1);
    EXPECT_EQ(app.client->PendingCount(), 0);
    EXPECT_EQ(app.pictureCache[1].state, 2);

    // ...but once the wait is over, and the program is online again, it is fetched: a logo
    // missing once is not missing for the rest of the session.
    app.offline = false;
    app.WantImage(1);
    EXPECT_EQ(app.client->PendingCount(), 0);
    AdvanceClock(kPictureRetrySeconds + 1);
    EXPECT_EQ(Want(1), 1);
    EXPECT_EQ(Downloads(1), 1);

    // While reconnecting, a download may go out even though the copy is still in use.
    app.ClearPictures();
    std::filesystem::remove(app.ImageCachePath(1));
    app.offline = true;
    app.reconnecting = true;
    EXPECT_EQ(Want(1), 1);
    app.reconnecting = false;
    app.offline = false;
}

TEST_F(PictureCacheTest, ARefusedDownloadIsTriedAgainAfterItsWait)
{
    SignIn();
    ASSERT_TRUE(server.Script(R"([{"request":"downloadimage","error":"The server is busy.","times":1}])"));
    EXPECT_EQ(Want(1), 2);
    EXPECT_FALSE(std::filesystem::exists(app.ImageCachePath(1)));
    app.WantImage(1);
    EXPECT_EQ(app.client->PendingCount(), 0);
    AdvanceClock(kPictureRetrySeconds + 1);
    EXPECT_EQ(Want(1), 1);
    EXPECT_TRUE(std::filesystem::exists(app.ImageCachePath(1)));
}

TEST_F(PictureCacheTest, BytesThatArentAPictureFailAndAreKeptAsNoPictureAtThatCrc)
{
    SignIn();
    const std::string junk = Base64Encode("these bytes are no picture");
    ASSERT_TRUE(server.Script(R"([{"request":"downloadimage","merge":{"graphic":")" + junk + R"("},"times":1}])"));
    EXPECT_EQ(Want(1), 2);
    // The file says there is no picture at this crc: the crc line, and nothing after it.
    std::string plain;
    ASSERT_TRUE(ReadCacheFile(1, plain));
    EXPECT_EQ(plain, "v:1\n");

    // The same broken picture isn't downloaded over and over...
    AdvanceClock(kPictureRetrySeconds + 1);
    app.WantImage(1);
    EXPECT_EQ(app.client->PendingCount(), 0);
    EXPECT_EQ(app.pictureCache[1].state, 2);
    // ...but a new version of it is fetched.
    SetCrc(1, "v:1"); // unchanged: still nothing
    app.WantImage(1);
    EXPECT_EQ(app.client->PendingCount(), 0);

    // A picture whose text doesn't match its crc fails the same way.
    ASSERT_TRUE(server.Script(R"([{"request":"downloadimage","merge":{"crc":"v:9"},"times":1}])"));
    SetCrc(1, "v:8");
    EXPECT_EQ(Want(1), 2);
    SetCrc(1, "v:1");
    EXPECT_EQ(Want(1), 1);
    ASSERT_TRUE(ReadCacheFile(1, plain));
    EXPECT_EQ(plain, "v:1\n" + ServerPicture(1));
}

TEST_F(PictureCacheTest, APictureListedWithoutAFileIsAskedForOnceOverSignIns)
{
    // Pictures the school lists with no file behind them (the stand-in then answers bytes that
    // are no picture), beside the logo, which has one.
    json::Value images = server.Tables().Get("images");
    for (const char* id : { "7", "8" }) {
        images.Append(json::Value::MakeObject()
                          .Set("id", json::Value::MakeString(id))
                          .Set("imagetype_id", json::Value::MakeString("0"))
                          .Set("name", json::Value::MakeString(std::string("No file ") + id))
                          .Set("crc", json::Value::MakeString(std::string("v:") + id))
                          .Set("deleted_id", json::Value::MakeString("0")));
    }
    ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("images", images))));
    auto asked = [&](int id) {
        int count = 0;
        for (const json::Value& fields : server.SentFields("downloadimage"))
            count += fields.Get("image").Text() == std::to_string(id);
        return count;
    };

    for (int session = 0; session < 2; ++session) {
        SignIn();
        EXPECT_EQ(Want(7), 2) << session;
        EXPECT_EQ(Want(8), 2) << session;
        EXPECT_EQ(Want(1), 1) << session;
        app.SignOut();
        ASSERT_TRUE(Pump([&] { return !app.signedInToSchool && app.posted.empty(); }));
    }
    EXPECT_EQ(asked(7), 1);
    EXPECT_EQ(asked(8), 1);
    EXPECT_EQ(asked(1), 1);

    // A picture given a file on the server gets a new crc, and is asked for again.
    for (json::Value& image : images.items) {
        if (image.Get("id").Text() == "8")
            image.Set("crc", json::Value::MakeString("v:80"));
    }
    ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("images", images))));
    SignIn();
    SetCrc(8, "v:80");
    EXPECT_EQ(Want(8), 2);
    EXPECT_EQ(Want(7), 2);
    EXPECT_EQ(asked(8), 1); // the log starts afresh with the load
    EXPECT_EQ(asked(7), 0);
}

TEST_F(PictureCacheTest, CachePictureKeepsTheOldImageWhenTheNewBytesDontDecode)
{
    SignIn();
    ASSERT_TRUE(app.CachePicture(7, ServerPicture(2)));
    const auto image = app.pictureCache[7].image;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 240);
    EXPECT_FALSE(app.CachePicture(7, "GIF89a not really"));
    EXPECT_EQ(app.pictureCache[7].state, 2);
    EXPECT_EQ(app.pictureCache[7].image, image);
    EXPECT_FALSE(app.CachePicture(8, ""));
    EXPECT_EQ(app.pictureCache[8].state, 2);
}

TEST_F(PictureCacheTest, RemovingOnePictureForgetsItsEntryAndFile)
{
    SignIn();
    ASSERT_EQ(Want(1), 1);
    ASSERT_TRUE(std::filesystem::exists(app.ImageCachePath(1)));
    app.RemoveCachedPicture(1);
    EXPECT_EQ(app.pictureCache.count(1), 0u);
    EXPECT_FALSE(std::filesystem::exists(app.ImageCachePath(1)));

    // A download on its way when its picture is removed is dropped when it comes.
    app.WantImage(1);
    app.RemoveCachedPicture(1);
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0; }));
    EXPECT_EQ(app.pictureCache.count(1), 0u);
    EXPECT_FALSE(std::filesystem::exists(app.ImageCachePath(1)));

    // The next ask fetches it afresh.
    EXPECT_EQ(Want(1), 1);
    EXPECT_EQ(Downloads(1), 3);
}

TEST_F(PictureCacheTest, TheFileNamesStayInsideTheSchoolsFolder)
{
    app.credentials.schoolCode = "../../etc";
    app.credentials.userName = "a/../../b";
    const std::filesystem::path schools = platform::LocalFolder() / "schools";
    for (int id : { 5, -5, 2147483647 }) {
        const std::filesystem::path path = app.ImageCachePath(id);
        SCOPED_TRACE(path.string());
        EXPECT_EQ(path.parent_path().filename(), "images");
        EXPECT_EQ(path.parent_path().parent_path().parent_path().parent_path(), schools);
        for (const auto& part : path.lexically_relative(schools))
            EXPECT_TRUE(part != ".." && part != ".");
        EXPECT_EQ(path.filename(), std::to_string(id) + ".dat");
    }
}

TEST_F(PictureCacheTest, PrepareImagesAsksForTheReportsPicturesAndRegistersTheReadyOnes)
{
    SignIn();
    ASSERT_EQ(app.openClass.logo, 1);
    ASSERT_EQ(app.openClass.headSignature, 2);
    render::FontLibrary fonts;
    app.PrepareImages(fonts, 0);
    EXPECT_EQ(app.pictureCache.count(1), 1u);
    EXPECT_EQ(app.pictureCache.count(2), 1u);
    float width = 0, height = 0;
    EXPECT_FALSE(fonts.PictureSize("logo", width, height)); // not ready yet
    ASSERT_TRUE(Pump([&] { return app.pictureCache[1].state == 1 && app.pictureCache[2].state == 1; }));

    // Everything cached: nothing more is sent, and both are registered.
    app.PrepareImages(fonts, 0);
    EXPECT_EQ(app.client->PendingCount(), 0);
    ASSERT_TRUE(fonts.PictureSize("logo", width, height));
    EXPECT_EQ(width, 160 + 100); // its record's resize is added
    EXPECT_EQ(height, 100 + 100);
    ASSERT_TRUE(fonts.PictureSize("signature:head", width, height));
    EXPECT_EQ(width, 240);
    // A pupil past the end of the class is no pupil: no portrait, the class's photo.
    app.PrepareImages(fonts, app.openClass.PupilCount());
    EXPECT_FALSE(fonts.PictureSize("portrait", width, height));
    EXPECT_TRUE(fonts.PictureSize("logo", width, height));
}

TEST_F(PictureCacheTest, SigningOutEmptiesTheCacheAndKeepsTheFiles)
{
    SignIn();
    ASSERT_EQ(Want(1), 1);
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return !app.signedInToSchool && app.posted.empty(); }));
    EXPECT_TRUE(app.pictureCache.empty());
    // Signed in again, the picture comes from its sealed copy.
    SignIn();
    EXPECT_EQ(Want(1), 1);
    EXPECT_EQ(Downloads(1), 1);
}
