#pragma once
// The writing screen draws the current pupil's report every frame, and most frames change
// nothing that its layout reads. A LayoutCache keeps the last document with a copy of all
// that its layout read (the style, the layout's parts, the sections' texts and states, each
// section's markup context with its pupil, the switches, the word lists' identities and the
// pictures' sizes the metrics answered) and lays the report out again only when one of them
// differs. Pure logic: no ImGui, no qm::App.

#include "page/metrics.h"
#include "page/page_layout.h"

#include <cstdint>
#include <memory>

namespace qm::page {

class LayoutCache {
public:
    LayoutCache();
    ~LayoutCache();
    LayoutCache(const LayoutCache&) = delete;
    LayoutCache& operator=(const LayoutCache&) = delete;

    /// The document of `input` measured with `metrics`: the kept one when nothing the layout
    /// reads has changed since it was made, else laid out afresh (and kept). The reference is
    /// good until the next call.
    const Document& LayOut(const Input& input, Metrics& metrics);
    /// How many times it has laid a report out.
    [[nodiscard]] std::uint64_t Layouts() const { return layouts; }
    /// Forgets the kept document: the next call lays out.
    void Clear();

private:
    struct Read;
    std::unique_ptr<Read> read; // what the kept document's layout read; null for none
    Document document;
    std::uint64_t layouts = 0;
};

}
