// Lets a test make the text file streams' buffer allocation fail, as on a
// starved heap. Linking tests/starved_allocation.cpp replaces the nothrow
// array allocation of the whole program: while starve_buffers is set, every
// request of 1024 bytes or more gives nullptr; everything else is handed on
// to the ordinary allocator.
#pragma once

extern bool starve_buffers;
