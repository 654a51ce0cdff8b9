// What a tile puts on the screen, checked on its pixels: the caption area in the state's colour
// inside the white square, as the cashier sees it from across the counter.
#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/table_tile.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using zq::client::TFrameItem;

TEST(TableTileTest, TheCaptionAreaIsPaintedInTheStateColourInsideAWhiteSquare)
{
    for (const char *status : {"空闲", "占用", "预订"}) {
        const QColor colour = *zq::client::stateColor(QString::fromUtf8(status));
        TFrameItem tile;
        tile.setCaption(QStringLiteral(" \rA01\r大厅\r") + QString::fromUtf8(status));
        tile.setCaptionColor(colour);
        const QImage picture = tile.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(), QColor(Qt::white).rgb()) << status;
        // A corner of the caption area, away from the centred text.
        EXPECT_EQ(picture.pixelColor(6, 6).rgb(), colour.rgb()) << status;
    }
}

}  // namespace
