#pragma once

#include <Qt>

// One column of a list grid, left to right: what it shows, how wide it is
// at 96 dpi and how its text sits in the cell.
struct GridColumn
{
    enum class Content {
        Value,  // the query's next column, as stored
        Place,  // the query's next column, in the place format
        Spacer, // nothing; not a column of the query
    };

    Content content;
    int width;
    Qt::Alignment alignment;
};
