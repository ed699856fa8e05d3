// Writes the program's icon (32 by 32 pixel art) as PNG files of the sizes
// the desktop's icon theme wants: spacewarden-icon-sizes ICON.xpm OUTDIR
// SIZE... makes OUTDIR/SIZExSIZE/apps/spacewarden.png for each size.
// Whole multiples keep the pixels square and sharp; other sizes are
// smoothed, which a pixel grid of 1.5 cannot avoid.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: spacewarden-icon-sizes ICON.xpm OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) {
        std::fprintf(stderr, "spacewarden-icon-sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    for (int at = 3; at < argc; ++at) {
        const int size = std::atoi(argv[at]);
        if (size <= 0) {
            std::fprintf(stderr, "spacewarden-icon-sizes: not a size: %s\n", argv[at]);
            return 2;
        }
        const bool whole = size % icon.width() == 0;
        const QImage scaled =
            icon.convertToFormat(QImage::Format_ARGB32)
                .scaled(size, size, Qt::KeepAspectRatio,
                        whole ? Qt::FastTransformation : Qt::SmoothTransformation);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(folder) ||
            !scaled.save(folder + QStringLiteral("/spacewarden.png"), "PNG")) {
            std::fprintf(stderr, "spacewarden-icon-sizes: cannot write %s\n",
                         folder.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
