// zarn_grab: takes a picture of the X display it runs on (or of one window)
// and checks that it is not blank.
//
//   zarn_grab OUT.png [--window ID] [--min-colours N]
//
// ID is an X window id (decimal or 0x hex, as xwininfo prints it); without
// it the whole screen is taken. Exit status: 0 saved and at least N distinct
// colours (default 16); 1 blank or too few colours; 2 usage or no display;
// 3 the picture could not be saved.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zarn_grab OUT.png [--window ID] [--min-colours N]\n");
    return 2;
  }
  const char* out = argv[1];
  unsigned long window = 0;
  long minColours = 16;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--window") == 0)
      window = std::stoul(argv[i + 1], nullptr, 0);
    else if (std::strcmp(argv[i], "--min-colours") == 0)
      minColours = std::stol(argv[i + 1]);
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "zarn_grab: DISPLAY is not set\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "zarn_grab: no screen\n");
    return 2;
  }
  const QImage img = screen->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
  if (img.isNull()) {
    std::fprintf(stderr, "zarn_grab: nothing grabbed\n");
    return 1;
  }
  if (!img.save(QString::fromLocal8Bit(out), "PNG")) {
    std::fprintf(stderr, "zarn_grab: cannot save %s\n", out);
    return 3;
  }
  // Count distinct colours (bounded: stop once enough are seen).
  QSet<QRgb> colours;
  for (int y = 0; y < img.height() && colours.size() < minColours; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width() && colours.size() < minColours; ++x) colours.insert(line[x]);
  }
  std::printf("zarn_grab: %dx%d, %lld+ colours, saved %s\n", img.width(), img.height(),
              static_cast<long long>(colours.size()), out);
  return colours.size() >= minColours ? 0 : 1;
}
