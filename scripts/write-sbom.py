#!/usr/bin/env python3
"""Writes the SPDX 2.3 JSON bill of materials of one staged release archive.

It names the product with its version and licence, every file of the tree
with its SHA-1 and SHA-256 (but itself: a document cannot hold its own
checksum, so it is excluded from the package verification code as SPDX
allows), and each third-party component of THIRD-PARTY-COMPONENTS.txt linked
into those files, with the version of the Debian package it was built from.
Everything in it follows from its inputs, so the same tree gives the same
document.
"""
import argparse
import datetime
import fnmatch
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse
import uuid

PRODUCT = "ZoCapture"
PUBLIC_DOMAIN = "LicenseRef-public-domain"


def fail(message):
    sys.exit("write-sbom: " + message)


def read_components(path):
    components = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            if len(fields) != 4 or not all(fields):
                fail(f"{path}:{number}: expected 'name | package | licence | files'")
            name, package, licence, files = fields
            patterns = []
            for item in files.split():
                kind, colon, pattern = item.partition(":")
                if not colon or kind not in ("linux", "windows") or not pattern:
                    fail(f"{path}:{number}: '{item}' is not linux:PATTERN or windows:PATTERN")
                patterns.append((kind, pattern))
            components.append({"name": name, "package": package, "licence": licence, "patterns": patterns})
    return components


def package_version(package):
    try:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        fail(f"cannot read the version of the Debian package {package}: is it installed?")
    return result.stdout.strip()


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def tree_files(tree, excluded):
    """Every regular file under tree but the excluded one, as './path', in byte order."""
    found = []
    for folder, folders, files in os.walk(tree):
        folders.sort()
        for name in files:
            path = os.path.join(folder, name)
            relative = "./" + os.path.relpath(path, tree).replace(os.sep, "/")
            if relative != excluded and not os.path.islink(path) and os.path.isfile(path):
                found.append(relative)
    return sorted(found, key=lambda name: name.encode())


def digests(path):
    sha1, sha256 = hashlib.sha1(), hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 16), b""):
            sha1.update(block)
            sha256.update(block)
    return sha1.hexdigest(), sha256.hexdigest()


def file_entries(tree, names):
    entries, ids = [], set()
    for name in names:
        spdx_id = "SPDXRef-File-" + re.sub(r"[^A-Za-z0-9.]+", "-", name[2:])
        if spdx_id in ids:
            fail(f"two files would share the identifier {spdx_id}")
        ids.add(spdx_id)
        sha1, sha256 = digests(os.path.join(tree, name[2:]))
        entries.append({
            "fileName": name,
            "SPDXID": spdx_id,
            "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                          {"algorithm": "SHA256", "checksumValue": sha256}],
            "licenseConcluded": "NOASSERTION",
            "copyrightText": "NOASSERTION",
        })
    return entries


def verification_code(files):
    """SPDX's package verification code: SHA-1 over the sorted SHA-1s of the files."""
    sha1s = sorted(next(c["checksumValue"] for c in f["checksums"] if c["algorithm"] == "SHA1") for f in files)
    return hashlib.sha1("".join(sha1s).encode()).hexdigest()


def component_package(component, version):
    locator = f"pkg:deb/debian/{component['package']}@{urllib.parse.quote(version, safe='~.-_')}"
    return {
        "name": component["name"],
        "SPDXID": "SPDXRef-Package-" + slug(component["name"]),
        "versionInfo": version,
        "supplier": "Organization: Debian",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": component["licence"],
        "licenseDeclared": component["licence"],
        "copyrightText": "NOASSERTION",
        "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                          "referenceLocator": locator}],
        "comment": f"Linked statically, from the Debian package {component['package']}; "
                   "its notice is in THIRD-PARTY-NOTICES.md.",
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", required=True, help="the archive's top folder, staged")
    parser.add_argument("--kind", required=True, choices=("linux", "windows"))
    parser.add_argument("--version", required=True)
    parser.add_argument("--licence", required=True, help="the product's SPDX licence")
    parser.add_argument("--copyright", required=True, help="the product's copyright line")
    parser.add_argument("--components", required=True, help="THIRD-PARTY-COMPONENTS.txt")
    parser.add_argument("--created", required=True, type=int, help="the source time, seconds since 1970")
    parser.add_argument("--output", required=True)
    options = parser.parse_args()

    tree = os.path.abspath(options.tree)
    excluded = "./" + os.path.relpath(os.path.abspath(options.output), tree).replace(os.sep, "/")
    files = file_entries(tree, tree_files(tree, excluded))
    document_name = f"{PRODUCT}-{options.version}-{options.kind}"
    product_id = "SPDXRef-Package-" + PRODUCT

    packages, relationships = [], [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES", "relatedSpdxElement": product_id}]
    for component in read_components(options.components):
        linked = [f for f in files
                  if any(kind == options.kind and fnmatch.fnmatchcase(f["fileName"][2:], pattern)
                         for kind, pattern in component["patterns"])]
        if not linked:
            continue
        package = component_package(component, package_version(component["package"]))
        packages.append(package)
        relationships += [{"spdxElementId": f["SPDXID"], "relationshipType": "STATIC_LINK",
                           "relatedSpdxElement": package["SPDXID"]} for f in linked]

    product = {
        "name": PRODUCT,
        "SPDXID": product_id,
        "versionInfo": options.version,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": True,
        "packageVerificationCode": {"packageVerificationCodeValue": verification_code(files),
                                    "packageVerificationCodeExcludedFiles": [excluded]},
        "licenseConcluded": options.licence,
        "licenseDeclared": options.licence,
        "copyrightText": options.copyright,
        "hasFiles": [f["SPDXID"] for f in files],
    }
    identity = document_name + "".join(f["checksums"][1]["checksumValue"] for f in files)
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": document_name,
        "documentNamespace": f"https://spdx.org/spdxdocs/{document_name}-{uuid.uuid5(uuid.NAMESPACE_URL, identity)}",
        "comment": f"Every file of the archive but {excluded}, this document, which cannot hold its own "
                   "checksum. Symbolic links are not listed; each leads to a listed file.",
        "creationInfo": {
            "created": datetime.datetime.fromtimestamp(options.created, datetime.timezone.utc)
                       .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": [f"Tool: {PRODUCT}-release-{options.version}"],
        },
        "packages": [product] + packages,
        "files": files,
        "relationships": relationships,
    }
    if any(PUBLIC_DOMAIN in p["licenseDeclared"] for p in packages):
        document["hasExtractedLicensingInfos"] = [{
            "licenseId": PUBLIC_DOMAIN,
            "name": "Public domain",
            "extractedText": "The authors dedicate the code to the public domain.",
        }]
    with open(options.output, "w", encoding="utf-8", newline="\n") as output:
        json.dump(document, output, indent=2)
        output.write("\n")


if __name__ == "__main__":
    main()
