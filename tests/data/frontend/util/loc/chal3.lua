beCHAL3SegmentInfo = makeSegment("CHAL3", "Fight")
