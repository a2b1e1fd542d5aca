// Zips a source tree with npm's ZIP writer libraries, for the writers table.
//
//     node writers.mjs SRC OUT
//
// Walks SRC (folders, files, symbolic links) and writes OUT/<library>.zip with each library in
// WRITERS, through the library's own calls: folder entries, Unix modes and links where the
// library takes them, large files deflated and small ones stored, the times the library keeps.
// Prints a JSON list of {archive, times, dos, without}: how the archive holds times ("exact" for
// an extended timestamp field, "local" for a DOS time in local time, "utc" for a DOS time that
// holds the UTC clock), whether it is made on DOS and the names the library cannot store as given.
import fs from "node:fs";
import path from "node:path";
import { once } from "node:events";
import yazl from "yazl";
import JSZip from "jszip";
import { ZipArchive } from "archiver";
import AdmZip from "adm-zip";

const [src, out] = process.argv.slice(2);
const STORE_BELOW = 64; // bytes: smaller files are stored, larger ones deflated

function walk(dir, prefix = "") {
  const items = [];
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    const rel = prefix + name;
    const st = fs.lstatSync(full);
    const common = { name: rel, mode: st.mode & 0o7777, mtime: st.mtime };
    if (st.isSymbolicLink()) {
      items.push({ ...common, kind: "link", target: fs.readlinkSync(full), data: fs.readFileSync(full) });
    } else if (st.isDirectory()) {
      items.push({ ...common, name: rel + "/", kind: "dir" });
      items.push(...walk(full, rel + "/"));
    } else {
      const data = fs.readFileSync(full);
      items.push({ ...common, kind: "file", data, store: data.length < STORE_BELOW });
    }
  }
  return items;
}

async function bufferOf(readable) {
  const chunks = [];
  for await (const c of readable) chunks.push(c);
  return Buffer.concat(chunks);
}

// Each writer turns the items into the bytes of one archive.
const WRITERS = {
  // Extended timestamp field beside the DOS time; turns "\" into "/" in every name.
  yazl: {
    times: "exact",
    backslash: false,
    async write(items) {
      const z = new yazl.ZipFile();
      for (const it of items) {
        const o = { mtime: it.mtime, mode: it.mode };
        if (it.kind === "dir") z.addEmptyDirectory(it.name, { ...o, mode: 0o040000 | it.mode });
        else if (it.kind === "link") z.addBuffer(Buffer.from(it.target), it.name, { ...o, mode: 0o120777, compress: false });
        else z.addBuffer(it.data, it.name, { ...o, mode: 0o100000 | it.mode, compress: !it.store });
      }
      z.end();
      return bufferOf(z.outputStream);
    },
  },
  // DOS times from the UTC clock; the UTF-8 flag with a Unicode Path field beside it.
  jszip: {
    times: "utc",
    backslash: true,
    async write(items) {
      const z = new JSZip();
      for (const it of items) {
        const o = { date: it.mtime, createFolders: false };
        if (it.kind === "dir") z.file(it.name, null, { ...o, dir: true, unixPermissions: 0o040000 | it.mode });
        else if (it.kind === "link") z.file(it.name, it.target, { ...o, unixPermissions: 0o120777, compression: "STORE" });
        else z.file(it.name, it.data, { ...o, unixPermissions: 0o100000 | it.mode, compression: it.store ? "STORE" : "DEFLATE" });
      }
      return z.generateAsync({ type: "nodebuffer", platform: "UNIX" });
    },
  },
  // jszip's default: made on DOS, no modes; a link goes in as what it leads to, as a program
  // that reads its files gives it.
  "jszip-dos": {
    times: "utc",
    backslash: true,
    dos: true,
    async write(items) {
      const z = new JSZip();
      for (const it of items) {
        const o = { date: it.mtime, createFolders: false };
        if (it.kind === "dir") z.file(it.name, null, { ...o, dir: true });
        else z.file(it.name, it.data, { ...o, compression: it.store ? "STORE" : "DEFLATE" });
      }
      return z.generateAsync({ type: "nodebuffer" });
    },
  },
  // Streams every entry with a data descriptor; DOS times from the UTC clock unless told
  // otherwise; turns "\\" into "/".
  archiver: {
    times: "utc",
    backslash: false,
    async write(items) {
      const a = new ZipArchive({ zlib: { level: 9 } });
      const bytes = bufferOf(a);
      for (const it of items) {
        if (it.kind === "dir") a.append(null, { name: it.name, type: "directory", date: it.mtime, mode: it.mode });
        else if (it.kind === "link") a.symlink(it.name, it.target, 0o777);
        else a.append(it.data, { name: it.name, date: it.mtime, mode: it.mode, store: it.store });
      }
      await a.finalize();
      return bytes;
    },
  },
  // DOS times in local time; turns "\\" into "/". addFile takes permission bits only, so a
  // link's type goes in through the entry's attributes; it deflates every entry with data (a
  // link's target too), so small files are set to stored.
  "adm-zip": {
    times: "local",
    backslash: false,
    async write(items) {
      const z = new AdmZip();
      for (const it of items) {
        const e = z.addFile(it.name, it.kind === "link" ? Buffer.from(it.target) : it.data || Buffer.alloc(0), "", it.mode);
        e.header.time = it.mtime;
        if (it.kind === "link") e.attr = (0o120777 << 16) >>> 0;
        if (it.store) e.header.method = 0;
      }
      return z.toBufferPromise();
    },
  },
};

const all = walk(src);
const made = [];
for (const [library, w] of Object.entries(WRITERS)) {
  const items = w.backslash ? all : all.filter((it) => !it.name.includes("\\"));
  const archive = path.join(out, library + ".zip");
  fs.writeFileSync(archive, await w.write(items));
  made.push({ archive, times: w.times, dos: !!w.dos, without: all.filter((it) => !items.includes(it)).map((it) => it.name) });
}
process.stdout.write(JSON.stringify(made) + "\n");
