beE01SegmentInfo = makeSegment("E01", "Hub")
