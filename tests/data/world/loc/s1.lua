beS1SegmentInfo = makeSegment("S1", "Fight")
