// A developer's tool, not part of the program: lays out a report and writes the laid-out
// document as JSON and each page as a PNG, drawn by the page renderer with the installed fonts.
//
//   layout_tool REPORT.json OUT_FOLDER [--scale S]
//       REPORT.json: {"layout": layout text, "landscape": bool, "style": {key: value, ...},
//                     "sections": [text or {"text": ..., "scaler": ..., "state": n,
//                                   "assessment": n, "assessText": ...}, ...],
//                     "autoPageBreaks": bool, "onScreen": bool, "readOnly": bool,
//                     "sideIcons": bool, "attainment": bool, "wordCount": bool,
//                     "forename": ..., "surname": ...}
//   layout_tool --demo OUT_FOLDER [--pupils N] [--scale S]
//       the demonstration school's reports, the first N pupils (all by default)
//
// Writes OUT_FOLDER/NAME.json and OUT_FOLDER/NAME-pageK.png (K from 1). The scale is pixels
// per tenth of a millimetre (0.15 by default, about 96 dots an inch).
#include "foundation/json.h"
#include "output/render_page.h"
#include "page/font_library.h"
#include "page/layout_text.h"
#include "page/style.h"
#include "support/demo_reports.h"
#include "support/document_json.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using qm::json::Value;

bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

// Writes NAME.json and a PNG of each page; false when a file couldn't be written.
bool WriteDocument(const qm::page::Document& document, qm::render::FontLibrary& fonts, float scale,
                   const std::filesystem::path& folder, const std::string& name)
{
    std::string json;
    Value::WritePretty(json, qm::test::DocumentJson(document), 0);
    json += '\n';
    if (!WriteFile(folder / (name + ".json"), json))
        return false;
    for (size_t k = 0; k < document.pages.size(); ++k) {
        qm::render::Bitmap bitmap;
        qm::render::RenderPage(document, document.pages[k], scale, fonts, nullptr, bitmap);
        std::string path = (folder / (name + "-page" + std::to_string(k + 1) + ".png")).string();
        if (stbi_write_png(path.c_str(), bitmap.width, bitmap.height, 3, bitmap.pixels.data(), bitmap.width * 3) == 0)
            return false;
    }
    return true;
}

int Usage()
{
    std::cerr << "usage: layout_tool REPORT.json OUT_FOLDER [--scale S]\n"
                 "       layout_tool --demo OUT_FOLDER [--pupils N] [--scale S]\n";
    return 2;
}

int LayOutDemo(const std::filesystem::path& folder, int pupils, float scale)
{
    qm::test::DemoReports demo;
    qm::render::FontLibrary fonts;
    int count = pupils > 0 ? std::min(pupils, demo.Count()) : demo.Count();
    for (int pupil = 0; pupil < count; ++pupil) {
        qm::page::Document document = qm::page::LayOut(demo.InputFor(pupil), fonts);
        const qm::Pupil& who = demo.data.pupils[pupil];
        std::string name = "demo-" + std::to_string(pupil + 1) + "-" + who.forename + "-" + who.surname;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                c = '_';
        }
        if (!WriteDocument(document, fonts, scale, folder, name)) {
            std::cerr << "layout_tool: can't write " << name << " into " << folder << "\n";
            return 1;
        }
        std::cout << name << ": " << document.pages.size() << " page(s)" << (document.overflows ? ", overflowing" : "")
                  << "\n";
    }
    return 0;
}

int LayOutFile(const std::filesystem::path& reportPath, const std::filesystem::path& folder, float scale)
{
    std::ifstream file(reportPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    Value report;
    std::string error;
    if (!file || !qm::json::Parse(text.str(), report, &error) || report.kind != qm::json::KindObject) {
        std::cerr << "layout_tool: " << reportPath << " isn't a JSON object " << error << "\n";
        return 1;
    }
    std::vector<qm::page::Part> parts = qm::layout::ParseParts(qm::json::GetCopy(report, "layout"));
    std::map<std::string, std::string> keys;
    const Value& styleKeys = report.Get("style");
    for (size_t i = 0; i < styleKeys.keys.size(); ++i)
        keys[styleKeys.keys[i]] = styleKeys.values[i].Text();
    qm::page::Style style = qm::page::StyleFromKeys(keys);
    std::vector<qm::Section> sections;
    for (const Value& item : report.Get("sections").items) {
        qm::Section section;
        if (item.kind == qm::json::KindObject) {
            section.text = qm::json::GetCopy(item, "text");
            if (item.Has("scaler"))
                section.scaler = qm::json::GetCopy(item, "scaler");
            if (item.Has("state"))
                section.state = std::atoi(item.Get("state").Text().c_str());
            if (item.Has("assessment"))
                section.assessment = std::atoi(item.Get("assessment").Text().c_str());
            section.assessText = qm::json::GetCopy(item, "assessText");
        } else {
            section.text = item.Text();
        }
        sections.push_back(std::move(section));
    }
    qm::Pupil pupil;
    pupil.forename = qm::json::GetCopy(report, "forename");
    pupil.surname = qm::json::GetCopy(report, "surname");
    qm::page::Input input;
    input.style = &style;
    input.parts = &parts;
    input.sections = &sections;
    input.landscape = report.Get("landscape").text == "true" ? 1 : 0;
    input.context.pupil = &pupil;
    input.onScreen = report.Get("onScreen").text == "true";
    input.autoPageBreaks = report.Get("autoPageBreaks").text != "false";
    // The writing screen's switches, for a look at the markers beside the boxes.
    input.readOnly = report.Get("readOnly").text == "true";
    input.sideIcons = report.Get("sideIcons").text == "true";
    input.attainment = report.Get("attainment").text != "false";
    input.wordCount = report.Get("wordCount").text != "false";
    qm::render::FontLibrary fonts;
    qm::page::Document document = qm::page::LayOut(input, fonts);
    if (!WriteDocument(document, fonts, scale, folder, reportPath.stem().string())) {
        std::cerr << "layout_tool: can't write into " << folder << "\n";
        return 1;
    }
    std::cout << reportPath.stem().string() << ": " << document.pages.size() << " page(s)\n";
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string first = argv[1];
    std::filesystem::path folder = argv[2];
    float scale = 0.15f;
    int pupils = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--scale")
            scale = std::strtof(argv[i + 1], nullptr);
        else if (option == "--pupils")
            pupils = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (!(scale > 0) || scale > 10)
        return Usage();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (first == "--demo")
        return LayOutDemo(folder, pupils, scale);
    return LayOutFile(first, folder, scale);
}
