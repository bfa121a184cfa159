// XML parse time per megabyte, for the shapes a hostile or a large feed can take: a feed of the usual
// shape, one element with as many attributes as allowed, elements nested as deep as allowed, one long
// text full of references, and a document refused for 50,000 attributes on one element. Each
// iteration parses one whole document of about 2 MB (the download cap); the "time_per_MB" counter is
// the figure to hold against a 16.7 ms frame. The bare pugixml parse of the same bytes runs beside it.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include "platform/xml/xml_document.hpp"

namespace {

constexpr size_t kTarget = 2u << 20;

std::string feed() {
    std::string s = "<games><count id=\"3\"/>";
    for (int n = 1; s.size() < kTarget - 300; ++n) {
        const std::string id = std::to_string(n % 30000);
        s += "<game id=\"" + id + "\"><promoText>Game " + id + " &amp; friends</promoText><thumbURL>http://" +
             "example.test/p" + id + ".png</thumbURL><Link>market://details?id=com.example.g" + id +
             "</Link></game>\n";
    }
    return s + "</games>";
}

// Elements of 256 distinct attributes each, until the size is reached.
std::string attributes() {
    std::string s = "<games>";
    while (s.size() < kTarget - 8192) {
        s += "<g";
        for (int i = 0; i < 256; ++i)
            s += " a" + std::to_string(i) + "=\"v\"";
        s += "/>";
    }
    return s + "</games>";
}

// Chains 255 deep, each level with a little text so the element cap is not reached first.
std::string deep() {
    std::string s = "<games>";
    while (s.size() < kTarget - 16384) {
        for (int i = 0; i < 255; ++i)
            s += "<d>a little text at this level of the chain ";
        for (int i = 0; i < 255; ++i)
            s += "</d>";
    }
    return s + "</games>";
}

std::string references() {
    std::string s = "<games>";
    while (s.size() < kTarget)
        s += "&amp;&#x41;&lt;";
    return s + "</games>";
}

std::string refusedAttributes() {
    std::string s = "<games><count";
    for (int i = 0; s.size() < kTarget; ++i)
        s += " a" + std::to_string(i) + "=\"x\"";
    return s + "/></games>";
}

void report(benchmark::State& state, const std::string& doc) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / (1 << 20);
    // Seconds of parsing per megabyte of document.
    state.counters["time_per_MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(doc.size()) / (1 << 20),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_XmlParse(benchmark::State& state, std::string (*make)(), bool expectOk) {
    const std::string doc = make();
    for (auto _ : state) {
        auto parsed = engine::XmlDocument::parse(doc);
        if (parsed.ok() != expectOk) state.SkipWithError(("unexpected outcome: " + parsed.error()).c_str());
        benchmark::DoNotOptimize(parsed);
    }
    report(state, doc);
}

void BM_BarePugixml(benchmark::State& state, std::string (*make)()) {
    const std::string doc = make();
    for (auto _ : state) {
        pugi::xml_document d;
        auto r = d.load_buffer(doc.data(), doc.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        benchmark::DoNotOptimize(r);
    }
    report(state, doc);
}

BENCHMARK_CAPTURE(BM_XmlParse, Feed, feed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePugixml, Feed, feed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlParse, AttributesAtTheCap, attributes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePugixml, AttributesAtTheCap, attributes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlParse, NestedNearTheCap, deep, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlParse, References, references, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlParse, RefusedManyAttributes, refusedAttributes, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePugixml, RefusedManyAttributes, refusedAttributes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
