// Saves a picture of the X screen, or of a part of it (under Xvfb in the window checks):
//   grab-screen OUT.png [X Y WIDTH HEIGHT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 6) {
        std::cerr << "Usage: grab-screen OUT.png [X Y WIDTH HEIGHT]\n";
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::cerr << "grab-screen: no screen\n";
        return 1;
    }
    const QPixmap picture = argc == 6 ? screen->grabWindow(0, std::atoi(argv[2]), std::atoi(argv[3]),
                                                           std::atoi(argv[4]), std::atoi(argv[5]))
                                      : screen->grabWindow(0);
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "grab-screen: cannot save " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
