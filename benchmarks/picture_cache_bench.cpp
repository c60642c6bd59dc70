// App::PrepareImages when every picture is cached, as on every frame that lays a pupil's pages
// out: a class of 30 pupils with a logo, two head signatures, a class photo, three teachers'
// signatures, a portrait each and 20 named pictures, all ready. It is measured against its
// last step alone, CollectReportPictures with the same lookup (the registering that can't be
// left out), in the same run (against_reference.h): the rest, the asking for every picture,
// must come down to map lookups, so the ratio stays near 1. It also prints whether a frame of
// it allocated anything beyond what the registering does.

#include "against_reference.h"
#include "app/app.h"
#include "output/report_picture_sizes.h"
#include "page/font_library.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

std::atomic<long> g_allocations { 0 };

}

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

std::shared_ptr<const qm::render::Image> Picture(int width, int height)
{
    qm::render::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0x80);
    return std::make_shared<const qm::render::Image>(std::move(image));
}

void FillClass(qm::App& app)
{
    qm::ClassData& data = app.openClass;
    data.logo = 1;
    data.headSignature = 2;
    data.deputySignature = 3;
    data.classPhoto = 4;
    data.teacherSignatures = { 5, 6, 7 };
    for (int i = 0; i < 30; ++i) {
        qm::Pupil pupil;
        pupil.forename = "Pupil " + std::to_string(i);
        pupil.id = 100 + i;
        pupil.image = 200 + i;
        data.pupils.push_back(pupil);
    }
    for (int i = 0; i < 20; ++i) {
        const std::int32_t id = 300 + i;
        data.pictureIds["picture " + std::to_string(i)] = id;
        data.pictures[id] = { 0, 0, 0, 0, "v:1", i % 2 };
    }
    for (std::int32_t id : { 1, 2, 3, 4, 5, 6, 7 })
        data.pictures[id] = { 0, 0, 10, 10, "v:1", id == 1 ? 1 : 2 };
    std::vector<std::int32_t> ids = { 1, 2, 3, 4, 5, 6, 7 };
    for (int i = 0; i < 30; ++i)
        ids.push_back(200 + i);
    for (int i = 0; i < 20; ++i)
        ids.push_back(300 + i);
    for (std::int32_t id : ids)
        app.pictureCache[id] = qm::CachedPicture { 1, Picture(64, 48), nullptr };
}

}

int main(int argc, char** argv)
{
    static qm::App app;
    FillClass(app);
    static qm::render::FontLibrary fonts;
    static int pupil = 0;

    auto lookup = [](std::int32_t id) -> const qm::render::Image* {
        auto found = app.pictureCache.find(id);
        if (found == app.pictureCache.end() || found->second.state != 1 || !found->second.image)
            return nullptr;
        return found->second.image.get();
    };

    // Both sides register the same pictures.
    app.PrepareImages(fonts, 3);
    const std::size_t cacheSize = app.pictureCache.size();
    float width = 0, height = 0;
    if (!fonts.PictureSize("portrait", width, height) || !fonts.PictureSize("logo", width, height)) {
        std::fprintf(stderr, "the pictures weren't registered\n");
        return 1;
    }

    // What one call allocates, against what the registering alone allocates.
    const long before = g_allocations.load();
    app.PrepareImages(fonts, 4);
    const long prepare = g_allocations.load() - before;
    const long middle = g_allocations.load();
    qm::CollectReportPictures(fonts, app.openClass, 4, lookup);
    const long collect = g_allocations.load() - middle;
    std::printf("PrepareImages, everything cached: %ld allocations a call, of which the registering alone makes %ld; "
                "%zu pictures in the cache before and %zu after\n",
        prepare, collect, cacheSize, app.pictureCache.size());

    qm::bench::Comparison comparison;
    comparison.name = "PrepareImages/everything-cached";
    comparison.reference = "CollectReportPictures alone";
    comparison.unit = benchmark::kMicrosecond;
    qm::bench::CompareRuns(
        comparison,
        [] {
            pupil = (pupil + 1) % 30;
            app.PrepareImages(fonts, pupil);
            return true;
        },
        [lookup] {
            pupil = (pupil + 1) % 30;
            qm::CollectReportPictures(fonts, app.openClass, pupil, lookup);
            return true;
        });
    return qm::bench::RunComparisons(argc, argv);
}
