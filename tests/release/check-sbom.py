#!/usr/bin/env python3
"""Checks an unpacked release archive's sbom.spdx.json against the archive.

Everything is worked out afresh from the unpacked files, the component list
and the installed Debian packages: the file list and every file's checksums,
the package verification code, the product's name, version and licence, and
which component is linked into which file. The notices' table and the
component list must name the same components. Prints each fault and exits 1
when there is one.
"""
import argparse
import fnmatch
import hashlib
import json
import os
import re
import subprocess
import sys

faults = []


def fault(message):
    faults.append(message)


def expect(condition, message):
    if not condition:
        fault(message)


def components_of(path):
    components = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if line and not line.startswith("#"):
                name, package, licence, files = (field.strip() for field in line.split("|"))
                components[name] = (package, licence, [item.split(":", 1) for item in files.split()])
    return components


def notices_names(path):
    """The first column of the notices' table, but its header."""
    names = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if line.startswith("|") and cells[0] not in ("what", "") and not set(cells[0]) <= set("-: "):
                names.append(cells[0])
    return names


def archive_files(tree, sbom_path):
    found = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path) or os.path.samefile(path, sbom_path):
                continue
            with open(path, "rb") as data:
                content = data.read()
            found["./" + os.path.relpath(path, tree)] = (hashlib.sha1(content).hexdigest(),
                                                         hashlib.sha256(content).hexdigest())
    return found


def debian_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=True).stdout.strip()


def check_document(document):
    expect(document.get("spdxVersion") == "SPDX-2.3", "spdxVersion is not SPDX-2.3")
    expect(document.get("dataLicense") == "CC0-1.0", "dataLicense is not CC0-1.0")
    expect(document.get("SPDXID") == "SPDXRef-DOCUMENT", "the document's SPDXID is not SPDXRef-DOCUMENT")
    expect(bool(document.get("name")), "the document has no name")
    namespace = document.get("documentNamespace", "")
    expect(re.fullmatch(r"https?://[^#\s]+", namespace) is not None, f"documentNamespace '{namespace}' is not a URI")
    info = document.get("creationInfo", {})
    expect(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", info.get("created", "")) is not None,
           "creationInfo.created is not a UTC time")
    creators = info.get("creators", [])
    expect(bool(creators) and all(re.match(r"(Tool|Organization|Person): \S", c) for c in creators),
           "creationInfo.creators is empty or malformed")
    elements = document.get("packages", []) + document.get("files", [])
    ids = [element.get("SPDXID", "") for element in elements]
    expect(len(ids) == len(set(ids)), "two elements share an SPDXID")
    expect(all(re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", i) for i in ids), "an SPDXID has characters SPDX forbids")
    known = set(ids) | {"SPDXRef-DOCUMENT"}
    for relation in document.get("relationships", []):
        expect(relation.get("spdxElementId") in known and relation.get("relatedSpdxElement") in known,
               f"a relationship names an unknown element: {relation}")
    declared = {info["licenseId"] for info in document.get("hasExtractedLicensingInfos", [])}
    for package in document.get("packages", []):
        for key in ("name", "SPDXID", "downloadLocation", "licenseConcluded", "licenseDeclared", "copyrightText"):
            expect(bool(package.get(key)), f"package {package.get('name')} has no {key}")
        for reference in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", package.get("licenseDeclared", "")):
            expect(reference in declared, f"{reference} is used but not in hasExtractedLicensingInfos")


def check_product(document, options, files):
    product_ids = [r["relatedSpdxElement"] for r in document.get("relationships", [])
                   if r.get("spdxElementId") == "SPDXRef-DOCUMENT" and r.get("relationshipType") == "DESCRIBES"]
    products = [p for p in document.get("packages", []) if p.get("SPDXID") in product_ids]
    if len(products) != 1:
        fault(f"the document describes {len(products)} packages, not the one product")
        return
    product = products[0]
    expect(product.get("name") == options.product, f"the product is named {product.get('name')}")
    expect(product.get("versionInfo") == options.version,
           f"the product's version is {product.get('versionInfo')}, not {options.version}")
    for key in ("licenseDeclared", "licenseConcluded"):
        expect(product.get(key) == options.licence, f"the product's {key} is {product.get(key)}")
    listed = {f["SPDXID"] for f in document.get("files", [])}
    expect(set(product.get("hasFiles", [])) == listed, "the product's hasFiles is not every listed file")
    code = product.get("packageVerificationCode", {})
    expected_code = hashlib.sha1("".join(sorted(sha1 for sha1, _ in files.values())).encode()).hexdigest()
    expect(code.get("packageVerificationCodeValue") == expected_code, "the package verification code is wrong")
    expect("./sbom.spdx.json" in code.get("packageVerificationCodeExcludedFiles", []),
           "the verification code does not say that it excludes sbom.spdx.json")


def check_files(document, files):
    listed = {}
    for entry in document.get("files", []):
        sums = {c["algorithm"]: c["checksumValue"] for c in entry.get("checksums", [])}
        listed[entry.get("fileName")] = (sums.get("SHA1"), sums.get("SHA256"))
    for name in sorted(set(files) - set(listed)):
        fault(f"{name} is in the archive but not in the bill of materials")
    for name in sorted(set(listed) - set(files)):
        fault(f"{name} is in the bill of materials but not in the archive")
    for name in sorted(set(files) & set(listed)):
        expect(listed[name] == files[name], f"{name}: the checksums listed are not the file's")


def check_components(document, options, files):
    components = components_of(options.components)
    notices = notices_names(options.notices)
    expect(sorted(notices) == sorted(components),
           f"the notices' table names {sorted(notices)}, the component list {sorted(components)}")
    by_name = {p["name"]: p for p in document.get("packages", [])}
    file_ids = {f["fileName"]: f["SPDXID"] for f in document.get("files", [])}
    expected_links = set()
    for name, (package, licence, patterns) in components.items():
        linked = [f for f in files if any(kind == options.kind and fnmatch.fnmatchcase(f[2:], pattern)
                                          for kind, pattern in patterns)]
        if not linked:
            expect(name not in by_name, f"{name} is listed but linked into no file of this archive")
            continue
        entry = by_name.get(name)
        if entry is None:
            fault(f"{name} is linked into {linked[0]} but missing from the bill of materials")
            continue
        expect(entry.get("versionInfo") == debian_version(package),
               f"{name}: version {entry.get('versionInfo')}, but {package} is {debian_version(package)}")
        expect(entry.get("licenseDeclared") == licence, f"{name}: licence {entry.get('licenseDeclared')}, not {licence}")
        expected_links |= {(file_ids.get(f), entry["SPDXID"]) for f in linked}
    links = {(r["spdxElementId"], r["relatedSpdxElement"]) for r in document.get("relationships", [])
             if r.get("relationshipType") == "STATIC_LINK"}
    for file_id, package_id in sorted(expected_links - links, key=str):
        fault(f"{file_id} does not say that it statically links {package_id}")
    for file_id, package_id in sorted(links - expected_links, key=str):
        fault(f"{file_id} says that it statically links {package_id}, which the component list does not")
    names = {p["name"] for p in document.get("packages", [])} - {options.product}
    for extra in sorted(names - set(components)):
        fault(f"{extra} is in the bill of materials but not in the component list")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", required=True, help="the archive's top folder, unpacked")
    parser.add_argument("--kind", required=True, choices=("linux", "windows"))
    parser.add_argument("--product", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--licence", required=True)
    parser.add_argument("--components", required=True)
    parser.add_argument("--notices", required=True)
    options = parser.parse_args()

    sbom_path = os.path.join(options.tree, "sbom.spdx.json")
    try:
        with open(sbom_path, encoding="utf-8") as data:
            document = json.load(data)
    except (OSError, ValueError) as error:
        sys.exit(f"{sbom_path}: {error}")
    files = archive_files(options.tree, sbom_path)
    check_document(document)
    check_product(document, options, files)
    check_files(document, files)
    check_components(document, options, files)
    for message in faults:
        print(f"{sbom_path}: {message}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
