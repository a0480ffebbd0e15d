#!/usr/bin/env python3
"""Turns the ring export of export_rings.R into assets/data/tovrin_world.json.

  make_world_map.py RINGS.tsv OUT.json [--tolerance T]

The map is drawn in a Mercator projection cropped to latitudes 84 .. -58, in
unit coordinates (x 0..1 from longitude -180 to 180, y 0..1 from top to
bottom); the simplification and the marker points are worked out there, so
they match what the user sees. Output: one object whose keys are the two-letter
codes, sorted; each holds "r" (rings of longitude, latitude pairs with two
decimals) and "l" (the marker point). The same input always gives the same
bytes.
"""
import argparse
import heapq
import math
import sys

LAT_TOP, LAT_BOTTOM = 84.0, -58.0


def mercator_y(lat):
    phi = math.radians(min(max(lat, LAT_BOTTOM), LAT_TOP))
    return math.log(math.tan(phi / 2 + math.pi / 4))


Y_TOP, Y_BOTTOM = mercator_y(LAT_TOP), mercator_y(LAT_BOTTOM)


def project(lon, lat):
    return (lon + 180.0) / 360.0, (Y_TOP - mercator_y(lat)) / (Y_TOP - Y_BOTTOM)


def unproject(x, y):
    m = Y_TOP - y * (Y_TOP - Y_BOTTOM)
    return x * 360.0 - 180.0, math.degrees(2 * math.atan(math.exp(m)) - math.pi / 2)


def key_of(iso_a2, adm0_a3):
    # Kosovo has no ISO code of its own in the data; the lookup services
    # report it as XK. Other land without a code is painted but never
    # highlighted, so it goes under a key no lookup gives.
    if iso_a2 != "-":
        return iso_a2
    return "XK" if adm0_a3 == "KOS" else "_" + adm0_a3


def segment_distance(p, a, b):
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    length2 = dx * dx + dy * dy
    if length2 == 0:
        return math.hypot(p[0] - ax, p[1] - ay)
    t = max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / length2))
    return math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy)


def douglas_peucker(points, tolerance):
    """Indices kept of an open polyline (first and last always)."""
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        first, last = stack.pop()
        best, index = -1.0, -1
        for i in range(first + 1, last):
            d = segment_distance(points[i], points[first], points[last])
            if d > best:
                best, index = d, i
        if index >= 0 and best > tolerance:
            keep[index] = True
            stack.append((first, index))
            stack.append((index, last))
    return [i for i, k in enumerate(keep) if k]


def simplify_ring(points, tolerance):
    """A closed ring (last point equal to the first) without its closing
    point. Split at the point farthest from the first, so both halves have a
    real chord; a ring that would fall below three points keeps its own."""
    if points[0] == points[-1]:
        points = points[:-1]
    if len(points) <= 3:
        return points
    far = max(range(len(points)), key=lambda i: math.hypot(points[i][0] - points[0][0], points[i][1] - points[0][1]))
    first = douglas_peucker(points[: far + 1], tolerance)
    second = douglas_peucker(points[far:] + points[:1], tolerance)
    kept = first + [far + i for i in second[1:-1]]
    if len(kept) < 3:
        return points
    return [points[i] for i in kept]


def area(ring):
    total = 0.0
    for i in range(len(ring)):
        x1, y1 = ring[i - 1]
        x2, y2 = ring[i]
        total += x1 * y2 - x2 * y1
    return total / 2


def inside(point, ring):
    x, y = point
    result = False
    j = len(ring) - 1
    for i in range(len(ring)):
        xi, yi = ring[i]
        xj, yj = ring[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def signed_distance(point, ring):
    d = min(segment_distance(point, ring[i - 1], ring[i]) for i in range(len(ring)))
    return d if inside(point, ring) else -d


def pole_of_inaccessibility(ring, precision):
    """The point of the ring farthest from its outline (grid refinement of
    cells, best first), which always lies inside, unlike a centroid."""
    xs, ys = [p[0] for p in ring], [p[1] for p in ring]
    min_x, min_y, max_x, max_y = min(xs), min(ys), max(xs), max(ys)
    size = min(max_x - min_x, max_y - min_y)
    if size == 0:
        return ring[0]
    h = size / 2
    queue = []
    counter = 0

    def push(cx, cy, half):
        nonlocal counter
        d = signed_distance((cx, cy), ring)
        bound = d + half * math.sqrt(2)
        heapq.heappush(queue, (-bound, counter, cx, cy, half, d))
        counter += 1

    x = min_x
    while x < max_x:
        y = min_y
        while y < max_y:
            push(x + h, y + h, h)
            y += size
        x += size
    # Start from the area centroid when it is inside, else the box centre.
    a = area(ring)
    cx = sum((ring[i - 1][0] + ring[i][0]) * (ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1]) for i in range(len(ring))) / (6 * a) if a else ring[0][0]
    cy = sum((ring[i - 1][1] + ring[i][1]) * (ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1]) for i in range(len(ring))) / (6 * a) if a else ring[0][1]
    best = ((cx, cy), signed_distance((cx, cy), ring))
    box = ((min_x + max_x) / 2, (min_y + max_y) / 2)
    box_d = signed_distance(box, ring)
    if box_d > best[1]:
        best = (box, box_d)
    while queue:
        neg_bound, _, x, y, half, d = heapq.heappop(queue)
        if d > best[1]:
            best = ((x, y), d)
        if -neg_bound - best[1] <= precision:
            continue
        half /= 2
        for dx in (-half, half):
            for dy in (-half, half):
                push(x + dx, y + dy, half)
    return best[0]


def round_ring(lonlat):
    """Two decimals; a ring so small that two decimals would keep less than
    half its area (the Vatican) keeps three, so it still has an inside."""
    for decimals in (2, 3):
        rounded = [(round(lon, decimals), round(lat, decimals)) for lon, lat in lonlat]
        if abs(area(rounded)) >= abs(area(lonlat)) / 2:
            break
    return rounded


def number(value):
    text = "%.3f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def read_rings(path):
    countries = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            iso_a2, adm0_a3, _hole, numbers = line.rstrip("\n").split("\t")
            values = [float(v) for v in numbers.split()]
            lonlat = list(zip(values[0::2], values[1::2]))
            if max(lat for _, lat in lonlat) < LAT_BOTTOM:
                continue  # wholly south of the map's edge: Antarctica's coasts
            countries.setdefault(key_of(iso_a2, adm0_a3), []).append(lonlat)
    return countries


def make(countries, tolerance):
    lines, points = [], 0
    for key in sorted(countries):
        rings_out, largest, largest_area = [], None, -1.0
        for lonlat in countries[key]:
            projected = [project(lon, lat) for lon, lat in lonlat]
            kept = simplify_ring(projected, tolerance)
            rounded = round_ring([unproject(x, y) for x, y in kept])
            rings_out.append(rounded)
            points += len(rounded)
            unit = [project(lon, lat) for lon, lat in rounded]
            a = abs(area(unit))
            if a > largest_area:
                largest, largest_area = unit, a
        label = pole_of_inaccessibility(largest, 1e-5)
        lon, lat = unproject(*label)
        # Two decimals, or three where two would leave a tiny ring.
        label_out = (round(lon, 2), round(lat, 2))
        if not inside(project(*label_out), largest):
            label_out = (round(lon, 3), round(lat, 3))
        if not inside(project(*label_out), largest):
            sys.exit(f"make_world_map: the marker of {key} falls outside its ring after rounding")
        ring_text = ",".join("[" + ",".join(number(v) for p in ring for v in p) + "]" for ring in rings_out)
        lines.append(f'"{key}":{{"r":[{ring_text}],"l":[{number(label_out[0])},{number(label_out[1])}]}}')
    return "{\n" + ",\n".join(lines) + "\n}\n", points


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rings")
    parser.add_argument("out")
    parser.add_argument("--tolerance", type=float, default=0.0004)
    args = parser.parse_args()
    text, points = make(read_rings(args.rings), args.tolerance)
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    print(f"{args.out}: {points} points, {len(text.encode())} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
