"""Inputs for whole-program runs and the judgement of their outputs, made
with Python's codecs only (gb18030, gbk, gb2312, big5, cp950, big5hkscs, hz),
so that no code of hanswap judges its own output.

  codec_reference.py make CASE DIR       writes DIR/in.gb or DIR/in.b5
  codec_reference.py check CASE DIR OUT  prints what OUT holds wrongly

check prints nothing when OUT is right, else the count of faults and the
first few, one a line. Outputs are read with LF line ends (-lf)."""
import os
import sys

POEMS = '/usr/share/games/fortunes/chinese'  # fortunes-zh, UTF-8
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
GB_TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))


def decodes(code, codec):
    try:
        return code.decode(codec)
    except UnicodeDecodeError:
        return None


def four_byte(index):
    b1, rest = divmod(index, 10 * 126 * 10)
    b2, rest = divmod(rest, 126 * 10)
    b3, b4 = divmod(rest, 10)
    return bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4])


def four_byte_index(code):
    return ((code[0] - 0x81) * 10 + code[1] - 0x30) * 1260 + (code[2] - 0x81) * 10 + code[3] - 0x30


def four_byte_range(first, last, step=1):
    lo, hi = four_byte_index(bytes.fromhex(first)), four_byte_index(bytes.fromhex(last))
    indices = list(range(lo, hi + 1, step))
    if indices[-1] != hi:
        indices.append(hi)
    return [four_byte(i) for i in indices]


def in_gb2312_box(code):
    return len(code) == 2 and 0xA1 <= code[0] <= 0xF7 and code[1] >= 0xA1


def big5_reading(code):
    """big5, else cp950, else big5hkscs: what the pair stands for."""
    for codec in ('big5', 'cp950', 'big5hkscs'):
        text = decodes(code, codec)
        if text is not None:
            return codec, text
    return None, None


def gb_codes():
    return [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in GB_TRAILS]


def big5_codes(codec):
    return [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in BIG5_TRAILS
            if big5_reading(bytes([lead, trail]))[0] == codec]


# Each table case: its input file and the codes it holds, one a line; the
# UTF-8 output must hold each code's reading, line for line.
def table_codes(case):
    if case == 'gb2312':
        return 'in.gb', [c for c in gb_codes() if in_gb2312_box(c) and decodes(c, 'gb2312') is not None]
    if case == 'gb18030_pairs':
        return 'in.gb', gb_codes()
    if case == 'gb18030_bmp':
        return 'in.gb', four_byte_range('81308130', '8431A439')
    if case == 'gb18030_beyond_bmp':
        return 'in.gb', four_byte_range('90308130', 'E3329A35', 97)
    if case in ('big5', 'cp950', 'big5hkscs'):
        return 'in.b5', big5_codes(case)
    return None, None


def table_reading(case, code):
    return code.decode('gb18030') if case.startswith('gb') else big5_reading(code)[1]


def poems():
    text = open(POEMS, encoding='utf-8').read()
    return text.replace('\r', '')


def poem_bytes(case):
    return poems().encode('gbk', errors='replace') if case.startswith('poems_gbk') else poems().encode('gb18030')


def gb_units(data):
    """The GB18030 text's bytes cut into ASCII bytes and characters."""
    units, i = [], 0
    while i < len(data):
        if data[i] < 0x80:
            size = 1
        elif i + 1 < len(data) and 0x30 <= data[i + 1] <= 0x39:
            size = 4
        else:
            size = 2
        units.append(data[i:i + size])
        i += size
    return units


def pair_units(data):
    units, i = [], 0
    while i < len(data):
        size = 1 if data[i] < 0x80 else 2
        units.append(data[i:i + size])
        i += size
    return units


def big5_written(code):
    """The BIG5 codes hanswap writes: big5's and cp950's, without the kana,
    Cyrillic and numbers of 0xC6A1-0xC7FC that the code tables leave out."""
    return not (code[0] == 0xC6 and code[1] >= 0xA1 or code[0] == 0xC7)


def big5_holds(char):
    """True when a BIG5 code that hanswap writes reads as the character (an
    encoder's one-way mappings do not count)."""
    for codec in ('big5', 'cp950'):
        try:
            code = char.encode(codec)
        except UnicodeEncodeError:
            continue
        return big5_written(code) and big5_reading(code)[1] == char
    return False


def gb2312_defines(code):
    return in_gb2312_box(code) and decodes(code, 'gb2312') is not None


def gb2312_holds(char):
    try:
        return gb2312_defines(char.encode('gbk'))
    except UnicodeEncodeError:
        return False


def simplified_counterparts(char, source_dir):
    """The simplified forms the code tables' data gives the character."""
    found = []
    data = os.path.join(source_dir, 'tools', 'data')
    for line in open(os.path.join(data, 'opencc_TSCharacters.txt'), encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if len(fields) == 2 and fields[0] == char:
            found += fields[1].split(' ')
    for line in open(os.path.join(data, 'unihan_variants.txt'), encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if len(fields) == 3 and fields[0] == 'U+%04X' % ord(char) and fields[1] == 'kSimplifiedVariant':
            found += [chr(int(v[2:], 16)) for v in fields[2].split(' ')]
    return found


def show(code):
    return code.hex(' ').upper()


def check_lines(case, out):
    name, codes = table_codes(case)
    lines = out.split(b'\n')
    faults = []
    if lines[-1] != b'' or len(lines) - 1 != len(codes):
        faults.append('%d lines for %d codes' % (len(lines) - 1, len(codes)))
    for code, line in zip(codes, lines):
        want = table_reading(case, code)
        got = line.decode('utf-8', errors='replace')
        if got != want:
            faults.append('%s: want %s, got %s' % (show(code), ascii(want), ascii(got)))
    return faults


def check_poems_big5(case, out):
    """Each character that BIG5 holds comes out as itself where its code lies
    outside gb_to_big5's range (leads 0xA1-0xF7, trails 0xA1-0xFE), and
    never as the blank where GB2312 defines its code (inside the range the
    code keeps the code tables' cell); any other character comes out as
    some BIG5 character or the blank."""
    source, faults = gb_units(poem_bytes(case)), []
    target = pair_units(out)
    if len(source) != len(target):
        return ['%d characters in, %d out' % (len(source), len(target))]
    for code, got in zip(source, target):
        if len(code) == 1:
            if got != code:
                faults.append('byte %s became %s' % (show(code), show(got)))
            continue
        char = code.decode('gb18030')
        reading = big5_reading(got)[1] if len(got) == 2 and big5_reading(got)[0] in ('big5', 'cp950') else None
        if reading is None:
            faults.append('%s %s became %s, no BIG5 code' % (char, show(code), show(got)))
        elif big5_holds(char) and not in_gb2312_box(code) and reading != char:
            faults.append('%s %s became %s %s' % (char, show(code), reading, show(got)))
        elif big5_holds(char) and gb2312_defines(code) and got == b'\xa1\x40' and char != '\u3000':
            faults.append('%s %s became the blank' % (char, show(code)))
    return faults


def check_poems_back(case, out):
    """GB to UTF-8 and back to GB: every code GB2312 defines comes back,
    ASCII stays, anything else becomes a code GB2312 defines."""
    source, target, faults = gb_units(poem_bytes(case)), pair_units(out), []
    if len(source) != len(target):
        return ['%d characters in, %d out' % (len(source), len(target))]
    for code, got in zip(source, target):
        if (len(code) == 1 or gb2312_defines(code)) and got != code:
            faults.append('%s became %s' % (show(code), show(got)))
        elif len(code) > 1 and not gb2312_defines(got):
            faults.append('%s became %s, no GB2312 code' % (show(code), show(got)))
    return faults


def main():
    command, case, directory = sys.argv[1:4]
    if command == 'make':
        name, codes = table_codes(case)
        if name:
            data = b''.join(code + b'\n' for code in codes)
        elif case.startswith('poems'):
            name, data = 'in.gb', poem_bytes(case)
        elif case == 'hkscs_place':
            name, data = 'in.b5', '深水埗\n'.encode('big5hkscs')
        else:  # gb_to_hz
            name, data = 'in.gb', '經经\n'.encode('gbk')
        open(os.path.join(directory, name), 'wb').write(data)
        return
    out = open(sys.argv[4], 'rb').read()
    if table_codes(case)[0]:
        faults = check_lines(case, out)
    elif case.startswith('poems') and case.endswith('_b5'):
        faults = check_poems_big5(case, out)
    elif case.startswith('poems') and case.endswith('_u8'):
        want = poem_bytes(case).decode('gb18030').encode('utf-8')
        faults = [] if out == want else ['the UTF-8 output differs from Python\'s reading']
    elif case.startswith('poems'):
        faults = check_poems_back(case, out)
    elif case == 'hkscs_place_u8':
        faults = [] if out == '深水埗\n'.encode('utf-8') else ['got ' + ascii(out.decode('utf-8', 'replace'))]
    elif case == 'hkscs_place_gb':
        # 埗: itself where GB2312 holds it, else a simplified counterpart
        # that GB2312 holds, else the blank.
        char = '埗'
        if gb2312_holds(char):
            allowed = [char]
        else:
            allowed = [c for c in simplified_counterparts(char, sys.argv[5]) if gb2312_holds(c)] or ['\u3000']
        wants = ['深水{}\n'.format(c).encode('gbk') for c in allowed]
        faults = [] if out in wants else ['got %s, want one of %s' % (show(out), [show(w) for w in wants])]
    else:  # gb_to_hz: 經 is held by BIG5, so it becomes 经
        got = out.decode('hz', errors='replace')
        faults = [] if got == '经经\n' else ['got ' + ascii(got)]
    if faults:
        print('%d faults' % len(faults))
        for fault in faults[:8]:
            print(fault)


if __name__ == '__main__':
    main()
