// Layouts per second for the setup's typical labels, first layout (a fresh
// system, so fonts, shaping and caches start empty) and cached (the same
// requests again, as every frame after the first asks them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_results.h"
#include "weft/internal/text/system.h"

namespace {

using weft::text::Params;

// Builds one Params per label; the running index cycles the size through 12.5, 14, 16 and 24 (i %
// 4) and makes every third label (i = 0, 3, 6, …) weight 700, so the 22 labels mix styles instead
// of repeating one.
std::vector<Params> labels() {
  const char* texts[] = {
      "Lumio 安装程序",
      "立即安装",
      "自定义安装",
      "安装位置",
      "浏览",
      "创建桌面快捷方式",
      "开机时自动启动",
      "功能模式",
      "抖音",
      "红果短剧",
      "哔哩哔哩",
      "网易云音乐",
      "需要安装以下运行组件",
      "Microsoft Edge WebView2 Runtime",
      "HEVC 视频扩展",
      "正在安装…",
      "正在解压文件 (42%)",
      "安装完成",
      "立即启动 Lumio",
      "完成",
      "C:\\Users\\demo\\AppData\\Local\\Programs\\Lumio",
      "我已阅读并同意《用户协议》和《隐私政策》。安装过程中请勿关闭此窗口，以免造成文件损坏。",
  };
  std::vector<Params> out;
  const float sizes[] = {12.5f, 14, 16, 24};
  int i = 0;
  for (const char* t : texts) {
    Params p;
    p.Text = t;
    p.Style.Family = "MiSans, system-ui, Microsoft YaHei UI";
    p.Style.Size = sizes[i % 4];
    p.Style.Weight = i % 3 == 0 ? 700 : 400;
    // Long texts wrap in the wizard's content column; the path truncates.
    if (std::string(t).size() > 60) p.Width = 360;
    if (t[0] == 'C') {
      p.Width = 300;
      p.NoWrap = true;
      p.MaxLines = 1;
      p.TruncateMiddle = true;
    }
    out.push_back(p);
    ++i;
  }
  return out;
}

// Times each of `runs` calls, sorts the times and takes the middle one; with 7 runs that is index
// 3, so up to three slow outliers leave it unchanged.
template <typename F>
double medianSeconds(F&& f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void report(const std::string& name, double value) {
  std::printf("%s %.0f layouts/s\n", name.c_str(), value);
  bench::AppendResult(name, value, "layouts/s");
}

}  // namespace

int main() {
  const std::vector<Params> ps = labels();
  // Line counts are added up and checked before reporting so each layout's result is used.
  size_t sink = 0;
  const int rounds = 20;
  double first = medianSeconds(
      [&] {
        for (int r = 0; r < rounds; ++r) {
          // A fresh System per round makes every layout in it a first layout; 20 rounds of 22
          // labels is 440 layouts per timed run.
          weft::text::System sys;
          for (const Params& p : ps) sink += sys.LayoutFrom(nullptr, p)->Lines.size();
        }
      },
      7);
  weft::text::System sys;
  // One untimed pass fills this System's caches, so the timed loop measures only repeated
  // requests.
  for (const Params& p : ps) sys.LayoutFrom(nullptr, p);
  const int cachedRounds = 2000;
  double cached = medianSeconds(
      [&] {
        for (int r = 0; r < cachedRounds; ++r) {
          for (const Params& p : ps) sink += sys.LayoutFrom(nullptr, p)->Lines.size();
        }
      },
      7);
  if (sink == 0) std::puts("no lines");
  // Rate is labels × rounds ÷ median time: 22 × 20 = 440 layouts in 0.05 s gives 8800 layouts/s.
  report("text_layouts_per_s_first", double(ps.size()) * rounds / first);
  report("text_layouts_per_s_cached", double(ps.size()) * cachedRounds / cached);
  return 0;
}
