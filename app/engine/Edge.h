#pragma once

// What lies outside the picture: "neither" black nor white (Hilditch's rule
// here, so a figure is not worn away from the edge it touches), or white, as
// if the picture had a one-pixel white border.
enum class Edge { Neither, White };
