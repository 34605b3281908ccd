beS2SegmentInfo = makeSegment("S2", "Killing Move")
