beT1SegmentInfo = makeSegment("T1", "Challenge")
