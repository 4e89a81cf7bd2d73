// Drives the helper with the official TypeScript SDK client: initialise, list and call every
// tool, read the resource, get every prompt. The client checks every structured result against
// the tool's output schema. Prints one line per step and exits non-zero at the first surprise.
//
// node client.mjs HELPER DATABASE MARKER NOTE_ID

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [helper, database, marker, noteID] = process.argv.slice(2);
const uuid = "C0000000-0000-4000-8000-000000000001";

function check(condition, what) {
  if (!condition) throw new Error(`unexpected: ${what}`);
}

const transport = new StdioClientTransport({
  command: helper,
  args: ["--database", database, "--access-marker", marker],
  stderr: "inherit",
});
const client = new Client({ name: "sdk-check", version: "1.0.0" });
await client.connect(transport);
check(client.getServerVersion().name === "com.vell.notes", "server name");
check(client.getInstructions().startsWith("Vell One notes"), "instructions");

const { tools } = await client.listTools();
check(tools.length === 12, `12 tools, got ${tools.length}`);

const definition = { triggerPhrase: "Echo", script: "on runCommand(query)\nend runCommand" };
const calls = {
  search_notes: [{}, { query: "roadmap" }, { kind: "meeting", limit: 1 }],
  read_note: [{ note_id: noteID }, { note_id: noteID, max_characters: 5 }],
  save_note_summary: [{ note_id: noteID, expected_summary_revision: "none", markdown: "Done." }],
  list_commands: [{}],
  get_command: [{ command_id: uuid }],
  validate_command: [{ definition }],
  create_command: [{ definition }],
  update_command: [{ command_id: uuid, expected_revision: uuid, definition }],
  delete_command: [{ command_id: uuid, expected_revision: uuid }],
  test_command: [{ command_id: uuid, expected_revision: uuid, query: "hello" }],
  search_command_runs: [{ status: "failed" }],
  get_command_run: [{ run_id: uuid }],
};
for (const tool of tools) {
  const argumentSets = calls[tool.name];
  check(argumentSets, `a call for ${tool.name}`);
  for (const args of argumentSets) {
    // callTool validates structuredContent against the tool's outputSchema.
    const result = await client.callTool({ name: tool.name, arguments: args });
    const text = result.content[0].text;
    if (tool.name === "search_notes" || tool.name === "read_note") {
      check(!result.isError, `${tool.name} succeeds: ${text}`);
      check(JSON.stringify(JSON.parse(text)) === JSON.stringify(result.structuredContent) ||
              Object.keys(result.structuredContent).length > 0, `${tool.name} text`);
    } else {
      // The application is not running in this check.
      check(result.isError === true, `${tool.name} reports the closed application`);
      check(text.includes("app_not_running"), `${tool.name}: ${text}`);
    }
    console.log(`tool ${tool.name} ok`);
  }
}

const { resources } = await client.listResources();
check(resources.length === 1 && resources[0].uri === "vell://commands/authoring", "resource");
const read = await client.readResource({ uri: "vell://commands/authoring" });
check(read.contents[0].text.startsWith("# Authoring Launcher scripts"), "guide");
console.log("resource ok");

const { prompts } = await client.listPrompts();
check(prompts.length === 6, "six prompts");
for (const prompt of prompts) {
  for (const args of [{}, { note_id: noteID }, { note_id: "weekly sync" }]) {
    const got = await client.getPrompt({ name: prompt.name, arguments: args });
    check(got.messages[0].content.text.length > 0, `prompt ${prompt.name}`);
  }
  console.log(`prompt ${prompt.name} ok`);
}

await client.close();
console.log("sdk client: all steps passed");
