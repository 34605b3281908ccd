beCX00SegmentInfo = makeSegment("CX00", "Cutscene")
