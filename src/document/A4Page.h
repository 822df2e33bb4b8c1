#pragma once
// The page every laid-out part of a fax is drawn on: A4 portrait, no margin of the
// writer's own (each part keeps its own), device units at a resolution of the part's.
class QPdfWriter;

namespace A4Page {

void setUp(QPdfWriter &writer, int dotsPerInch);

// Millimetres in device units at dotsPerInch.
constexpr double fromMm(double mm, int dotsPerInch)
{
    return mm * dotsPerInch / 25.4;
}

} // namespace A4Page
