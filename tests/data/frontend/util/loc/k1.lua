beK1SegmentInfo = makeSegment("K1", "Killing Move")
