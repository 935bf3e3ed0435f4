// What a finger image record states about its image besides the pixels.
#ifndef IMAGING_FINGERDESCRIPTION_H
#define IMAGING_FINGERDESCRIPTION_H

// Finger codes shared by both record formats: 0 unknown, 1-5 the right
// thumb to little finger, 6-10 the left.
const int kFingerUnknown = 0;
const int kLargestFingerCode = 10;
// No quality figure was computed for the image.
const int kQualityNotComputed = -1;

struct FingerDescription {
    int fingerPosition = kFingerUnknown;
    // 0 (unusable) to 100, or kQualityNotComputed.
    int quality = kQualityNotComputed;
};

#endif
