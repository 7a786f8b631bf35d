#pragma once

class Cimg;

// Otsu's threshold for the store's picture, for Binarize: of the blue bytes
// inside the recorded size, the t that splits them into two classes, at most
// t (black) and above t (white), with the greatest variance between the
// classes. Where a range of t gives the same split (no pixel has the levels
// between), the middle of the range. A picture of fewer than two blue levels
// has no split and gets kDefaultThreshold.
int OtsuThreshold(Cimg& store);
