beC1SegmentInfo = makeSegment("C1", "Challenge")
