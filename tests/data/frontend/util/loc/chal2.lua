beCHAL2SegmentInfo = makeSegment("CHAL2", "Fight")
