<?php
// Answers the launcher's batch request: the POST field "files" holds the bzip2 compression of
// the names of the wanted copies, each a manifest path (backslashes as folder separators,
// UTF-8) plus ".bz2", joined by "*". The answer is those copies back to back, unchanged and in
// the order asked. A copy this folder lacks is answered, where it would begin, by "Missing",
// a space and the name as it was asked, and the answer ends there: the launcher shows that
// text and asks again from that copy.
//
// The script serves only files below the published folder: its own folder, unless the site names
// another one (fastcgi_param VANTMOOR_PUBLISHED_DIR), which lets a server run a copy of the
// script kept outside the folder it serves.
// Requests that could never be answered by copies from it are refused with 400 before anything
// is streamed, so a refused answer never carries half a batch.

declare(strict_types=1);

// The launcher sends at most about 18 MiB of copies per batch; with tiny files that is many
// names, so these limits are far above what a real batch needs and only stop abuse.
const MAX_FIELD_BYTES = 2 * 1024 * 1024;   // compressed list as posted (PHP's post_max_size is 8M)
const MAX_LIST_BYTES = 16 * 1024 * 1024;   // list once decompressed; bounds a bzip2 bomb
const MAX_NAMES = 500000;                  // bounds the file-system look-ups of one request
// A name may be listed more than once, and each time its copy is sent again: bound what one
// answer can add up to (the launcher's batches stay under about 27 MiB).
const MAX_ANSWER_BYTES = 256 * 1024 * 1024;
const CHUNK_BYTES = 65536;

// Warnings must never end up inside the stream, where the launcher would decode them as data.
ini_set('display_errors', '0');
set_error_handler(static fn(): bool => true);

function refuse(string $why): never
{
    http_response_code(400);
    header('Content-Type: text/plain; charset=utf-8');
    header('Cache-Control: no-store');
    echo 'Bad request: ', $why, "\n";
    exit;
}

// Decompresses in chunks so that a small field cannot expand past the limit in memory.
function read_list(string $field): string
{
    $in = fopen('php://memory', 'w+b');
    fwrite($in, $field);
    rewind($in);
    if (stream_filter_append($in, 'bzip2.decompress', STREAM_FILTER_READ) === false) {
        http_response_code(500);
        exit;
    }
    $list = '';
    while (!feof($in)) {
        $chunk = fread($in, CHUNK_BYTES);
        if ($chunk === false) {
            refuse('the list is not bzip2 data');
        }
        $list .= $chunk;
        if (strlen($list) > MAX_LIST_BYTES) {
            refuse('the list is longer than ' . MAX_LIST_BYTES . ' bytes');
        }
        if ($chunk === '') {
            break;
        }
    }
    fclose($in);
    return $list;
}

// Walks the list without splitting it into an array: 500000 small strings would cost far more
// memory than the list itself.
function names(string $list): Generator
{
    $start = 0;
    while (($end = strpos($list, '*', $start)) !== false) {
        yield substr($list, $start, $end - $start);
        $start = $end + 1;
    }
    yield substr($list, $start);
}

function local_path(string $base, string $name): string
{
    return $base . '/' . strtr($name, '\\', '/');
}

function inside(string $base, string $real): bool
{
    return str_starts_with($real, rtrim($base, '/') . '/');
}

// Null when the name is acceptable, otherwise why it is not.
function name_problem(string $base, string $name): ?string
{
    if ($name === '') {
        return 'an empty name';
    }
    if (preg_match('/[\x00-\x1f\x7f]/', $name)) {
        return 'a name with a control character';
    }
    if ($name[0] === '\\' || $name[0] === '/') {
        return 'an absolute name';
    }
    if (str_contains($name, ':')) {
        return 'a name with a drive or a colon';
    }
    if (preg_match('#(^|[\\\\/])\.\.([\\\\/]|$)#', $name)) {
        return 'a name with a ".." folder';
    }
    if (!str_ends_with($name, '.bz2')) {
        return 'a name that is not a .bz2 copy';
    }
    // A link inside the folder that leads out of it is refused outright, so that an admin who
    // linked content in from elsewhere finds out at once instead of through "Missing".
    $real = realpath(local_path($base, $name));
    if ($real !== false && !inside($base, $real)) {
        return 'a name that leads out of the published folder';
    }
    return null;
}

// An open handle on the copy, or null when the folder has no regular file by that name.
// Checked again here because the folder may change between the checks and the streaming.
function open_copy(string $base, string $name)
{
    $real = realpath(local_path($base, $name));
    if ($real === false || !inside($base, $real) || !is_file($real)) {
        return null;   // is_file also keeps fopen from blocking on a FIFO
    }
    $file = fopen($real, 'rb');
    if ($file === false) {
        return null;
    }
    $stat = fstat($file);
    if ($stat === false || ($stat['mode'] & 0170000) !== 0100000) {
        fclose($file);
        return null;
    }
    return $file;
}

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    header('Allow: POST');
    refuse('only POST is answered');
}
$field = $_POST['files'] ?? null;
if (!is_string($field) || $field === '') {
    refuse('no "files" field');
}
if (strlen($field) > MAX_FIELD_BYTES) {
    refuse('the "files" field is longer than ' . MAX_FIELD_BYTES . ' bytes');
}
$list = read_list($field);
unset($field);
if (substr_count($list, '*') + 1 > MAX_NAMES) {
    refuse('more than ' . MAX_NAMES . ' names');
}

$published = $_SERVER['VANTMOOR_PUBLISHED_DIR'] ?? __DIR__;
$base = is_string($published) && $published !== '' ? realpath($published) : false;
if ($base === false || !is_dir($base)) {
    http_response_code(500);   // the site names a folder that is not there: nothing to serve
    exit;
}
$index = 0;
$answerBytes = 0;
foreach (names($list) as $name) {
    ++$index;
    $problem = name_problem($base, $name);
    if ($problem !== null) {
        refuse("name $index is $problem");
    }
    $size = filesize(local_path($base, $name));   // false for a copy the folder lacks
    $answerBytes += $size === false ? 0 : $size;
    if ($answerBytes > MAX_ANSWER_BYTES) {
        refuse('the copies asked for add up to more than ' . MAX_ANSWER_BYTES . ' bytes');
    }
}

// From here on nothing may be opened outside the folder, whatever a link says; the trailing
// slash keeps a sibling folder with a longer name out as well.
ini_set('open_basedir', rtrim($base, '/') . '/');

set_time_limit(0);
// Output buffers would hold whole copies back; the answer has to flow as it is read.
ini_set('zlib.output_compression', '0');
while (ob_get_level() > 0) {
    ob_end_clean();
}
header('Content-Type: application/octet-stream');
header('Cache-Control: no-store');
header('X-Accel-Buffering: no');   // nginx streams this answer even where buffering is on

$unflushed = 0;
foreach (names($list) as $name) {
    $file = open_copy($base, $name);
    if ($file === null) {
        echo 'Missing ', $name;
        exit;
    }
    while (($chunk = fread($file, CHUNK_BYTES)) !== false && $chunk !== '') {
        echo $chunk;
        $unflushed += strlen($chunk);
        if ($unflushed >= CHUNK_BYTES) {
            flush();
            $unflushed = 0;
        }
    }
    fclose($file);
}
