-- A segment type of 64 characters: too long to keep.
beS3SegmentInfo = makeSegment("S3", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT")
