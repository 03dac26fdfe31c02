#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// ShellArt draws the shell's pictures in code, so the program carries no image
// files: the program's own icon (also rendered into the package's icon files at build
// time), the five task icons (quotation, new products, product list, materials,
// notepad), the tool-bar icons (lock, security, about, exit), the splash/about
// picture, the login banner, the contact window's side picture and the tool bar's
// background.
namespace ShellArt {
// The program's icon: the windows' frames and the desktop menu show it. The picture is
// drawn for any size in pixels (the package installs 16 to 256).
QIcon programIcon();
QPixmap programPicture(int size);
// Task icon n = 1..5 (the navigation buttons' pictures); a null icon otherwise.
QIcon taskIcon(int taskNumber);
QIcon lockIcon();
QIcon securityIcon();
QIcon aboutIcon();
QIcon exitIcon();
QIcon helpIcon();

QPixmap splashPicture(const QSize& size);
QPixmap loginBanner(const QSize& size);
QPixmap contactPicture(const QSize& size);
QPixmap toolBarBackground(const QSize& size);
} // namespace ShellArt
